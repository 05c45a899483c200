#pragma once
// Installs the complete transmission (2004) and reception (2013) procedures
// in an engine, so that its executor moves files for those codes. Every
// program and test that sends or receives files calls it once per engine.

namespace velmar {

class TfrCliente;

void p_InstalaProcedimentosArquivo(TfrCliente& cliente);

}  // namespace velmar
