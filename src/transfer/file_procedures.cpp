#include "transfer/file_procedures.h"

#include "session/cliente_engine.h"
#include "wire/transaction_codes.h"

namespace velmar {

void p_InstalaProcedimentosArquivo(TfrCliente& cliente) {
  cliente.p_InstalaProcedimento(TransactionCode::Transmissao, p_Transmissao);
  cliente.p_InstalaProcedimento(TransactionCode::Recepcao, p_Recepcao);
}

}  // namespace velmar
