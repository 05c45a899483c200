/*
 * Builds the answers to the session transactions from a received request and, for logon and
 * password change, from the store. Each serve function first runs checkRequest, which rejects a
 * request of the wrong record type or one shorter than its wire record, then reads the payload,
 * asks the store, and maps each store outcome to an error answer or a success record. It also
 * produces a log line that names the user, context and module but never the password. Passwords
 * are cut from the raw information bytes at fixed offsets, not from the parsed record. The store
 * is handed those bytes unchanged.
 */
#include "server/session_transactions.h"

#include <algorithm>

#include "common/date_time.h"
#include "wire/error_table.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// A password field of a request exactly as the client sent it: the bytes
// after the length byte, at most 10 of them. Passwords are hashed over
// these bytes, never over a conversion of them.
std::string passwordBytesAt(std::span<const std::uint8_t> info, std::size_t offset) {
  // The length byte is clamped, so a claimed length of 12 yields only the first 10 bytes. Callers
  // run checkRequest first, so that the record reaches at least to the end of the field.
  const std::size_t length = std::min<std::size_t>(info[offset], c_TamSenha);
  return std::string(reinterpret_cast<const char*>(info.data() + offset + 1), length);
}

constexpr std::size_t c_OffsetSenhaLogon = 26;       // T_RegLogon.v_Senha
// Both password records put their first password at byte 26, so logon and password change read it
// at the same offset.
constexpr std::size_t c_OffsetSenhaAnterior = 26;    // T_RegAltSenha.v_senhaanterior
// 37 is 26 plus the previous field's length byte plus its 10 password bytes.
constexpr std::size_t c_OffsetSenhaNova = 37;        // T_RegAltSenha.v_senhanova

// Compares under nameKey, the key the store matches names by, so two spellings the store treats as
// one name also match here.
bool sameName(std::string_view a, std::string_view b) { return nameKey(a) == nameKey(b); }

}  // namespace

T_RegTransacao errorAnswer(ErrorCode v_CodErro) {
  // The answer carries the numeric wire code and the table's text, and no request data.
  return makeTransacao(c_TipoRegErro, T_RegErro{wireCode(v_CodErro), errorText(v_CodErro)});
}

std::optional<T_RegTransacao> checkRequest(const T_RegTransacao& request, std::size_t size) {
  // The record type is tested before the size, so a short request of the wrong type is answered
  // with TransactionSequence and not with InvalidDataReceived.
  if (request.v_TipoReg != c_TipoRegPedido) return errorAnswer(ErrorCode::TransactionSequence);
  if (request.v_TamInfo < size) return errorAnswer(ErrorCode::InvalidDataReceived);
  return std::nullopt;
}

T_RegTransacao identificationAnswer(const T_RegTransacao& request, const Session& session,
                                    const ServerIdentity& identity) {
  // Starts from the station's own record, so every field the server does not overwrite is echoed
  // back unchanged.
  T_InfoMaquina info = payloadAs<T_InfoMaquina>(request);
  info.v_SocketConexaoServidor = session.v_SocketConexaoServidor;
  info.v_DataHora = nowDateTime();
  info.v_NomeProgRemoto = identity.v_NomeProgRemoto;
  info.v_VersaoProgRemoto = identity.v_VersaoProgRemoto;
  // With no one logged on, the user code and login go back empty.
  info.v_CodUser = session.logon ? session.logon->user.code : std::string();
  info.v_Login = session.logon ? session.logon->alternativeLogin : std::string();
  info.v_NomeHostInternet = session.peer.substr(0, session.peer.rfind(':'));
  return makeTransacao(c_TipoRegPedido, info);
}

// Copies field by field. Most values come from the effective rights. The transfer protocol and
// folder come from the context, the default template version from the profile, and the user's
// code, alternative login and full name from the user.
T_RespLogonOk logonAnswerFor(const LogonProfile& p) {
  const LogonRights& r = p.rights;
  T_RespLogonOk a;
  a.v_Usuario = p.user.code;
  a.v_LoginAlternativo = p.alternativeLogin;
  a.v_GrupoPadraoPermissoes = r.v_GrupoPadraoPermissoes;
  a.v_Administrador = r.v_Administrador;
  a.v_CriaContexto = r.v_CriaContexto;
  a.v_UserOrigemPadrao = r.v_UserOrigemPadrao;
  a.v_UserDestPadrao = r.v_UserDestPadrao;
  a.v_ArvoreUserOrigem = r.v_ArvoreUserOrigem;
  a.v_ArvoreUserDestino = r.v_ArvoreUserDestino;
  a.v_ArvoreOutrosDest = r.v_ArvoreOutrosDest;
  a.v_HaRestricoes = r.v_HaRestricoes;
  a.v_LiberaArquivos = r.v_LiberaArquivos;
  a.v_RemoveArquivos = r.v_RemoveArquivos;
  a.v_InfoTxRx.v_ProtocoloTxRx = p.context.txrxProtocol;
  a.v_InfoTxRx.v_DiretorioArquivosTxRx = p.context.txrxFolder;
  a.v_DesejaReciboDeEntrega = r.v_DesejaReciboDeEntrega;
  a.v_DesejaConfirmacaoDaRecepcao = r.v_DesejaConfirmacaoDaRecepcao;
  a.v_SempreForneceReciboDeEntrega = r.v_SempreForneceReciboDeEntrega;
  a.v_SempreForneceConfirmacaoDaRecepcao = r.v_SempreForneceConfirmacaoDaRecepcao;
  a.v_TemProtocolo = r.v_TemProtocolo;
  a.v_CodProtocoloPadrao = r.v_CodProtocoloPadrao;
  // templateVersion is whatever the store found for the default template code, and stays 0 when
  // there is none.
  a.v_VersaoProtocoloPadrao = p.templateVersion;
  a.v_ConverterNomesLongos = r.v_ConverterNomesLongos;
  a.v_CodGrupoUpgrade = r.v_CodGrupoUpgrade;
  a.v_BloqAlteraSenha = r.v_BloqAlteraSenha;
  a.v_BloqConsultaArquivos = r.v_BloqConsultaArquivos;
  a.v_BloqRecebeArquivos = r.v_BloqRecebeArquivos;
  a.v_BloqTransmiteArquivos = r.v_BloqTransmiteArquivos;
  a.v_BloqConsultaExpurgados = r.v_BloqConsultaExpurgados;
  a.v_MarcaComoNaoRx = r.v_MarcaComoNaoRx;
  // The stored numbers are cast to the wire enumerations without a range check.
  a.v_EmbutGabProt = static_cast<velmar::t_EmbutGabProt>(r.v_EmbutGabProt);
  a.v_TipCertDig = static_cast<velmar::T_CertDig>(r.v_TipCertDig);
  a.v_LimiteTamArqFragmentar = r.v_LimiteTamArqFragmentar;
  a.v_CheckCRC32Arquivo = r.v_CheckCRC32Arquivo;
  a.v_NomeUser = p.user.fullName;
  a.v_BloqConversa = r.v_BloqConversa;
  a.v_GrupoPadraoProdutos = r.v_GrupoPadraoProdutos;
  a.v_InibeTxArquivosVazios = r.v_InibeTxArquivosVazios;
  a.v_RestrCentralMsg = r.v_RestrCentralMsg;
  a.v_Aprovador = r.v_Aprovador;
  return a;
}

LogonOutcome serveLogon(Store& store, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<T_RegLogon>))
    return {*refused, std::nullopt, "logon refused: malformed request"};
  const T_RegLogon logon = payloadAs<T_RegLogon>(request);
  // Only the user, context and module go into the log text. The password bytes are never added to
  // it.
  const std::string who = "user \"" + logon.v_CodUsr + "\" context \"" + logon.v_Contexto + "\" module \"" +
                          logon.v_Modulo + "\"";
  // The password is taken from the raw information bytes, so it reaches the store exactly as sent.
  AuthResult auth = store.authenticate(logon.v_Contexto, logon.v_CodUsr,
                                       passwordBytesAt(validInformacao(request), c_OffsetSenhaLogon));
  switch (auth.failure) {
    case AuthFailure::None: break;
    case AuthFailure::UnknownContext:
      return {errorAnswer(ErrorCode::ContextNotFound), std::nullopt, "logon refused, unknown context: " + who};
    case AuthFailure::UnknownUser:
      // Unknown user and wrong password give the client the same AccessDenied answer. Only the log
      // text tells them apart.
      return {errorAnswer(ErrorCode::AccessDenied), std::nullopt, "logon refused, unknown user: " + who};
    case AuthFailure::WrongPassword:
      return {errorAnswer(ErrorCode::AccessDenied), std::nullopt, "logon refused, wrong password: " + who};
    case AuthFailure::ContextBlocked:
      return {errorAnswer(ErrorCode::ContextBlocked), std::nullopt, "logon refused, context blocked: " + who};
    case AuthFailure::UserBlocked:
      return {errorAnswer(ErrorCode::AccessNotAuthorized), std::nullopt, "logon refused, user blocked: " + who};
  }
  // The profile is only dereferenced on the None path, which is the one case where the store
  // returns one.
  T_RegTransacao answer = makeTransacao(c_TipoRegPedido, logonAnswerFor(*auth.profile));
  std::string text = "logged on: " + who;
  // A restart code is only logged. It does not change the answer.
  if (!logon.v_CodRestart.empty()) text += " restart \"" + logon.v_CodRestart + "\"";
  return {answer, std::move(auth.profile), text};
}

PasswordChangeOutcome servePasswordChange(Store& store, const LogonProfile& session,
                                          const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<T_RegAltSenha>))
    return {*refused, "password change refused: malformed request"};
  const T_RegAltSenha change = payloadAs<T_RegAltSenha>(request);
  const std::string who = "user \"" + change.v_CodUsr + "\" context \"" + change.v_Contexto + "\"";
  // Only the logged-on user's own password, named by its code or by the
  // alternative login it logged on with, in the context of the session.
  const bool own = sameName(change.v_Contexto, session.context.name) &&
                   (sameName(change.v_CodUsr, session.user.code) ||
                    (!session.alternativeLogin.empty() && sameName(change.v_CodUsr, session.alternativeLogin)));
  if (!own)
    return {errorAnswer(ErrorCode::AdministratorRequiredForOtherPassword),
            "password change refused, not the logged-on user " + session.user.code + ": " + who};

  const std::span<const std::uint8_t> info = validInformacao(request);
  // The store is given the session's context and user code, not the names in the request. A change
  // requested under an alternative login therefore updates that user's own record.
  const PasswordChangeResult result =
      store.changePassword(session.context.name, session.user.code, passwordBytesAt(info, c_OffsetSenhaAnterior),
                           passwordBytesAt(info, c_OffsetSenhaNova));
  switch (result) {
    case PasswordChangeResult::Changed: {
      // Success is a bare request-type record with no payload.
      T_RegTransacao ok;
      ok.v_TipoReg = c_TipoRegPedido;
      return {ok, "password changed: " + who};
    }
    case PasswordChangeResult::UnknownContext:
    case PasswordChangeResult::UnknownUser:
    case PasswordChangeResult::WrongPassword:
      // A context or user that has vanished since logon is answered like a wrong current password.
      return {errorAnswer(ErrorCode::AccessDenied), "password change refused, wrong current password: " + who};
    case PasswordChangeResult::ContextBlocked:
      return {errorAnswer(ErrorCode::ContextBlocked), "password change refused, context blocked: " + who};
    case PasswordChangeResult::UserBlocked:
      return {errorAnswer(ErrorCode::AccessNotAuthorized), "password change refused, user blocked: " + who};
    case PasswordChangeResult::ChangeBlocked:
      return {errorAnswer(ErrorCode::OperationBlocked),
              "password change refused, blocked by the user's rights: " + who};
    case PasswordChangeResult::InvalidPassword:
      return {errorAnswer(ErrorCode::InvalidParameter), "password change refused, unusable new password: " + who};
  }
  // Reached only for a result value outside the cases above.
  return {errorAnswer(ErrorCode::SystemProblem), "password change failed: " + who};
}

}  // namespace velmar::server
