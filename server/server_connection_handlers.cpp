// The handler table, and the handlers of identification, logon, password
// change, the mailbox transactions, the file state changes and the user and group lists.
#include <array>

#include "wire/mailbox_records.h"
#include "server/file_state_transactions.h"
#include "server/file_transactions.h"
#include "server/server_connection.h"
#include "server/user_lists.h"

namespace velmar::server {

// A function-local static, built once on first use and shared by every connection; the span stays
// valid for the program's lifetime. Rows that share a handler (the two identifications, the two
// continuous transfers, the five file state changes) are told apart by the code the handler is
// given.
std::span<const ServerConnection::TransactionHandler> ServerConnection::handlers() {
  using C = ServerConnection;
  using T = TransactionCode;
  // Named flags keep each row's second field readable; true means the code is refused before a
  // logon.
  constexpr bool c_NeedsLogon = true;
  constexpr bool c_NoLogon = false;
  // The count 19 must match the rows below: if there were fewer rows, std::array would
  // value-initialize the rest into entries whose handler is a null member pointer.
  static const std::array<TransactionHandler, 19> c_Handlers{{
      {T::LogonUsuario, c_NoLogon, OnStoreWorker{&C::logOn}},
      {T::Transmissao, c_NeedsLogon, OnStoreWorker{&C::transmit}},
      {T::AlteraSenha, c_NeedsLogon, OnStoreWorker{&C::changePassword}},
      {T::ListaArquivos, c_NeedsLogon, OnStoreWorker{&C::listFiles}},
      {T::PerguntaArquivosDisponiveis, c_NeedsLogon, OnStoreWorker{&C::pollFiles}},
      {T::Recepcao, c_NeedsLogon, OnStoreWorker{&C::receive}},
      {T::IdentificaMaquina, c_NoLogon, OnEventLoop{&C::identify}},
      {T::InicializaConexaoSecundaria, c_NoLogon, OnEventLoop{&C::identify}},
      {T::InicializaUploadContinuo, c_NeedsLogon, OnStoreWorker{&C::startTransfer}},
      {T::InicializaDownloadContinuo, c_NeedsLogon, OnStoreWorker{&C::startTransfer}},
      {T::TrLinkArquivo, c_NeedsLogon, OnStoreWorker{&C::linkFile}},
      {T::LiberaArquivo, c_NeedsLogon, OnStoreWorker{&C::changeFileState}},
      {T::RemoveArquivo, c_NeedsLogon, OnStoreWorker{&C::changeFileState}},
      {T::TrMarcaArquivoComoNaoRecebido, c_NeedsLogon, OnStoreWorker{&C::changeFileState}},
      {T::TrAprovaArquivo, c_NeedsLogon, OnStoreWorker{&C::changeFileState}},
      {T::TrQuemRecebeuArquivo, c_NeedsLogon, OnStoreWorker{&C::changeFileState}},
      {T::ListaUsrPermissoes, c_NeedsLogon, OnStoreWorker{&C::listPermissions}},
      {T::ListaGruposUsuariosSelecao, c_NeedsLogon, OnStoreWorker{&C::listGroups}},
      {T::CodigosUsuariosDoGrupo, c_NeedsLogon, OnStoreWorker{&C::listMembers}},
  }};
  return c_Handlers;
}

// Serves both identification codes at once on the event loop. When checkRequest gives an answer,
// the request is refused against the size of T_InfoMaquina and that answer is returned. Otherwise
// the answer is built from the request, the session and the server identity.
T_RegTransacao ServerConnection::identify(TransactionCode code) {
  const auto refused = checkRequest(v_Request, wireSize<T_InfoMaquina>);
  // Only an accepted secondary-connection identification made before any logon marks this
  // connection as a transfer carrier. canCarryTransferFor also requires that no logon follows.
  if (code == TransactionCode::InicializaConexaoSecundaria && !refused && !v_Session.logon)
    v_IdentifiedAsTransfer = true;
  return refused.value_or(identificationAnswer(v_Request, v_Session, v_Context.identity));
}

// The request is copied into the job, so the store worker never reads the connection's own request
// record.
ServerConnection::Prepared ServerConnection::logOn(TransactionCode) {
  return StoreJob{[request = v_Request](Store& store) -> Finish {
                    LogonOutcome outcome = serveLogon(store, request);
                    // A logon carrying the restart code of a transfer in
                    // progress continues it in this session.
                    std::string restartCode;
                    // Stays empty when the logon fails or carries no restart code.
                    std::optional<CurrentTransmission> resumed;
                    if (outcome.profile) {
                      restartCode = payloadAs<T_RegLogon>(request).v_CodRestart;
                      // The restart code is looked up only for a successful logon, and against the
                      // profile that just logged on.
                      if (!restartCode.empty()) resumed = transmissionForRestart(store, *outcome.profile, restartCode);
                    }
                    // Runs on the event loop, the only place the session and the transfer registry
                    // are changed.
                    return [outcome = std::move(outcome), restartCode, resumed](ServerConnection& c) -> Reply {
                      // A failed logon ends the session that was open before it.
                      c.v_Session.logon = outcome.profile;
                      // The transmission is replaced by the resumed one, or cleared when there is
                      // none. The reception is always cleared first and then possibly restored
                      // below.
                      c.v_Session.transmission = resumed;
                      c.v_Session.reception.reset();
                      const auto& receptions = c.v_Context.transfers.receptions;
                      // A reception comes back only when the restart code is non-empty, is
                      // registered and belongs to the same user. For example, a code registered
                      // for user 7 that is presented by user 9 leaves the reception empty.
                      if (const auto it = receptions.find(restartCode);
                          outcome.profile && !restartCode.empty() && it != receptions.end() &&
                          it->second.userId == outcome.profile->user.id)
                        c.v_Session.reception = it->second.reception;
                      return {outcome.answer, outcome.logText, {}};
                    };
                  },
                  {}};
}

ServerConnection::Prepared ServerConnection::changePassword(TransactionCode) {
  // Dereferencing logon relies on the table marking this code as needing a logon. The profile is
  // copied so the worker never reads the session.
  return StoreJob{[request = v_Request, profile = *v_Session.logon](Store& store) -> Finish {
                    PasswordChangeOutcome outcome = servePasswordChange(store, profile, request);
                    return [outcome = std::move(outcome)](ServerConnection&) -> Reply {
                      return {outcome.answer, outcome.logText, {}};
                    };
                  },
                  {}};
}

ServerConnection::Prepared ServerConnection::listFiles(TransactionCode) {
  // The cursor copied in lets the query continue where the previous listing stopped. The finish
  // stores the cursor it returns, so the next listing picks up from there.
  return StoreJob{[request = v_Request, profile = *v_Session.logon, cursor = v_QueryCursor](Store& store) -> Finish {
                    QueryOutcome outcome = serveQuery(store, profile, request, cursor);
                    return [outcome = std::move(outcome)](ServerConnection& c) -> Reply {
                      c.v_QueryCursor = outcome.cursor;
                      return {outcome.answer, {}, {}};
                    };
                  },
                  {}};
}

namespace {

// A store job whose answer is all it gives.
template <T_RegTransacao (*serveIt)(Store&, const LogonProfile&, const T_RegTransacao&)>
ServerConnection::StoreJob answerFromStore(const T_RegTransacao& request, const LogonProfile& profile) {
  // serveIt runs on the store worker. Only its answer is captured by value in the finish, which
  // touches nothing of the connection. The job has no settled step.
  return {[request, profile](Store& store) -> ServerConnection::Finish {
            return [answer = serveIt(store, profile, request)](ServerConnection&) -> ServerConnection::Reply {
              return {answer, {}, {}};
            };
          },
          {}};
}

}  // namespace

ServerConnection::Prepared ServerConnection::pollFiles(TransactionCode) {
  return answerFromStore<&servePoll>(v_Request, *v_Session.logon);
}

ServerConnection::Prepared ServerConnection::linkFile(TransactionCode) {
  return answerFromStore<&serveLink>(v_Request, *v_Session.logon);
}

// The default branch serves TrQuemRecebeuArquivo, the fifth code the table routes here; any other
// code that reached this function would also be served as that one.
ServerConnection::Prepared ServerConnection::changeFileState(TransactionCode code) {
  switch (code) {
    case TransactionCode::LiberaArquivo: return answerFromStore<&serveRelease>(v_Request, *v_Session.logon);
    case TransactionCode::RemoveArquivo: return answerFromStore<&serveRemoval>(v_Request, *v_Session.logon);
    case TransactionCode::TrMarcaArquivoComoNaoRecebido:
      return answerFromStore<&serveMarkNotReceived>(v_Request, *v_Session.logon);
    case TransactionCode::TrAprovaArquivo: return answerFromStore<&serveApproval>(v_Request, *v_Session.logon);
    default: return answerFromStore<&serveWhoReceived>(v_Request, *v_Session.logon);
  }
}

ServerConnection::Prepared ServerConnection::listPermissions(TransactionCode) {
  return answerFromStore<&servePermissionList>(v_Request, *v_Session.logon);
}

ServerConnection::Prepared ServerConnection::listGroups(TransactionCode) {
  return answerFromStore<&serveGroupList>(v_Request, *v_Session.logon);
}

ServerConnection::Prepared ServerConnection::listMembers(TransactionCode) {
  return answerFromStore<&serveMemberList>(v_Request, *v_Session.logon);
}

}  // namespace velmar::server
