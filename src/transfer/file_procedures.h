#pragma once
// The complete transmission (2004) and reception (2013) procedures, which the
// engine's executor runs for those codes once they are installed. Every
// program and test that sends or receives files installs them once per
// engine.

#include <cstdint>
#include <string>

#include "common/date_time.h"

namespace velmar {

class TfrCliente;
struct TransactionRequest;

void p_InstalaProcedimentosArquivo(TfrCliente& cliente);

// Announces the file (v_NomeArqLocal; for folder packages the work file
// v_NovoNome), handles an earlier identical sending, uploads it and ends
// with the final step that makes it visible to its recipients. The request
// record leaves with the stored file's number (0 on failure).
void p_Transmissao(TfrCliente& cliente, TransactionRequest& v_Pedido);

// Asks for the file, chooses the folder under the sender's suggestion,
// applies the existing-file rule, downloads it and ends with the final step
// that marks it as received ("1") or not ("9"). v_DirPadraoRx, v_NovoNome
// and v_NomeDadosProtocolo leave with the folder and names used.
void p_Recepcao(TfrCliente& cliente, TransactionRequest& v_Pedido);

// The existing-file rule for a file about to be received: the configured
// rule, resolved for "ask" and "when newer".
std::uint8_t f_TrataArqRxExistente(TfrCliente& cliente, const std::string& v_NomeArquivo,
                                   TDateTime v_FileDateAReceber);

}  // namespace velmar
