/*
 * Installs the file transmission and reception procedures on a client engine under their
 * transaction codes. Each is a lambda that forwards the procedure's parameter record, field by
 * field, to the engine's matching member.
 */
#include "transfer/file_procedures.h"

#include "session/cliente_engine.h"

namespace velmar {

void p_InstalaProcedimentosArquivo(TfrCliente& cliente) {
  cliente.p_InstalaProcedimento(
      TransactionCode::Transmissao, [](TfrCliente& c, const t_ParametrosProcedimento& p) {
        c.p_Transmissao(p.v_BotaoCancelar, p.v_NomeArqLocal, p.v_NovoNome, p.v_RegRx, p.v_RegTx);
      });
  cliente.p_InstalaProcedimento(
      TransactionCode::Recepcao, [](TfrCliente& c, const t_ParametrosProcedimento& p) {
        c.p_Recepcao(p.v_BotaoCancelar, p.v_DirPadraoRx, p.v_NovoNome, p.v_TrataArqRxExistente,
                     p.v_NomeDadosProtocolo, p.v_RegRx, p.v_RegTx);
      });
}

}  // namespace velmar
