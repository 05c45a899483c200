#include "transfer/file_procedures.h"

#include "session/cliente_engine.h"

namespace velmar {

void p_InstalaProcedimentosArquivo(TfrCliente& cliente) {
  cliente.p_InstalaProcedimento(2004, p_Transmissao);
  cliente.p_InstalaProcedimento(2013, p_Recepcao);
}

}  // namespace velmar
