/*
 * Builds what each inbox operation needs. It picks the logged-on user, fills a reception request
 * from one row of the file list and provides an RAII bracket. The bracket stops the automatic
 * query and disables the controls on construction, and its destructor restores both. The running
 * flag it is given stays true for the bracket's whole lifetime.
 */
#include "mailboxes/inbox_action_steps.h"

#include <QString>

#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/inbox_actions.h"
#include "session/cliente_engine.h"

namespace velmar {

std::string f_UsuarioLogado(const TfrCliente& c) {
  const std::string& u = c.session.v_RegRespLogon.v_Usuario;
  // An empty user in the logon answer falls back to the code entered at logon.
  return u.empty() ? c.session.v_RegLogonEnvia.v_CodUsr : u;
}

t_RegArqReceber f_PedidoDaLinha(const TfrCliente& c, const T_RegItemListaArquivos& e, int v_UltimoTipoConsArqs,
                                const std::string& v_UsuarioLogon, t_TipoArqDownload v_Tipo) {
  t_RegArqReceber r;
  // Upper-casing goes through QString, so non-ASCII letters of the sender change case too.
  r.v_UsuarioOrigem = QString::fromStdString(e.v_Origem).toUpper().toStdString();
  r.v_NomeOriginal = e.v_NomeArquivo;
  // substr counts bytes, so the subject keeps at most its first 200 bytes.
  r.v_Descricao = e.v_Assunto.substr(0, 200);
  r.v_LowTamanho = e.v_Tamanho;
  r.v_HighTamanho = 0;
  r.v_IsnArquivo = e.v_IsnArquivo;
  r.v_IsnProtDad = e.v_IsnProtDados;
  r.v_TemProtocolo = e.v_TemProtocolo;
  r.v_DataEntrada = e.v_DataEnvio;
  // A query kind of 2 marks the file as purged and 1 as old-file history. Any other kind sets
  // neither flag, except that a nonzero exclusion date still marks it purged.
  r.v_Expurgado = e.v_DataExclusao != 0 || v_UltimoTipoConsArqs == 2;
  r.v_Historico = v_UltimoTipoConsArqs == 1;
  r.v_TipoCompac = e.v_TipoPacote;
  r.v_InfoTxRx = c.session.v_RegRespLogon.v_InfoTxRx;
  r.v_UsuarioLogon = v_UsuarioLogon;
  r.v_TipoArqDownload = v_Tipo;
  return r;
}

InboxActionBracket::InboxActionBracket(TfrCliente& c, InboxActionHost& host, bool& running)
    : v_Cliente(c), v_Host(host), v_Running(running) {
  // The flag is set before the query is stopped. The destructor clears it only after the controls
  // are back.
  v_Running = true;
  v_Host.stopAutomaticQuery();
  v_Host.p_EnableControles(false);
}

InboxActionBracket::~InboxActionBracket() {
  v_Host.p_EnableControles(true);
  // Configuration and script state are read when the bracket ends, so a change made during the
  // operation decides whether the query restarts.
  if (v_Cliente.v_RegCfgCliente().v_ConsultaAutomatica && !v_Cliente.script().v_Ativo) v_Host.startAutomaticQuery();
  v_Running = false;
}

}  // namespace velmar
