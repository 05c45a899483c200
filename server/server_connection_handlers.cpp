// The handler table, and the handlers of identification, logon, password
// change, the mailbox transactions, the file state changes and the user and group lists.
#include <array>
#include <atomic>
#include <memory>

#include <QTimer>

#include "wire/mailbox_records.h"
#include "server/connection_limits.h"
#include "server/file_state_transactions.h"
#include "server/file_transactions.h"
#include "server/logon_queue.h"
#include "server/logon_throttle.h"
#include "server/server_connection.h"
#include "server/user_lists.h"

namespace velmar::server {

std::span<const ServerConnection::TransactionHandler> ServerConnection::handlers() {
  using C = ServerConnection;
  using T = TransactionCode;
  constexpr bool c_NeedsLogon = true;
  constexpr bool c_NoLogon = false;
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

T_RegTransacao ServerConnection::identify(TransactionCode code) {
  const auto refused = checkRequest(v_Request, wireSize<T_InfoMaquina>);
  if (code == TransactionCode::InicializaConexaoSecundaria && !refused && !v_Session.logon)
    v_IdentifiedAsTransfer = true;
  return refused.value_or(identificationAnswer(v_Request, v_Session, v_Context.identity));
}

ServerConnection::Prepared ServerConnection::logOn(TransactionCode) {
  // Failed logons of the same user or from the same address slow the next
  // ones down, then are refused for a while with the wrong password's answer.
  const std::string address = addressOf(v_Session.peer);
  std::string throttleKey;
  std::chrono::milliseconds delay{0};
  if (v_Context.throttle && v_Request.v_TamInfo >= wireSize<T_RegLogon>) {
    const T_RegLogon logon = payloadAs<T_RegLogon>(v_Request);
    throttleKey = LogonThrottle::userKey(logon.v_Contexto, logon.v_CodUsr);
    const auto verdict = v_Context.throttle->check(throttleKey, address, LogonThrottle::nowMs());
    if (verdict.refused) {
      log("logon refused, throttled (" + verdict.why + "): user \"" + logon.v_CodUsr + "\" context \"" +
          logon.v_Contexto + "\"");
      // Like any failed logon, it ends the session that was open before it.
      v_Session.logon.reset();
      v_Session.transmission.reset();
      v_Session.reception.reset();
      v_LogonWindowStart = Clock::now();
      return errorAnswer(ErrorCode::AccessDenied);
    }
    if (verdict.delay.count() > 0) log("logon " + verdict.why);
    delay = verdict.delay;
  }
  // Set by the worker when the password or the names were wrong; counted
  // on the event loop however the job ends, even when the client has gone.
  auto guessFailed = std::make_shared<std::atomic<bool>>(false);
  StoreJob job{[request = v_Request, guessFailed](Store& store) -> Finish {
                 LogonOutcome outcome = serveLogon(store, request);
                 if (!outcome.profile && outcome.answer.v_TipoReg == c_TipoRegErro) {
                   const auto code = payloadAs<T_RegErro>(outcome.answer).v_CodErro;
                   *guessFailed = code == wireCode(ErrorCode::AccessDenied) ||
                                  code == wireCode(ErrorCode::ContextNotFound);
                 }
                 // A logon carrying the restart code of a transfer in
                 // progress continues it in this session.
                 std::string restartCode;
                 std::optional<CurrentTransmission> resumed;
                 if (outcome.profile) {
                   restartCode = payloadAs<T_RegLogon>(request).v_CodRestart;
                   if (!restartCode.empty()) resumed = transmissionForRestart(store, *outcome.profile, restartCode);
                 }
                 return [outcome = std::move(outcome), restartCode, resumed](ServerConnection& c) -> Reply {
                   // A failed logon ends the session that was open before it.
                   c.v_Session.logon = outcome.profile;
                   c.v_Session.transmission = resumed;
                   c.v_Session.reception.reset();
                   if (!outcome.profile) c.v_LogonWindowStart = Clock::now();
                   if (c.v_Context.throttle && outcome.profile)
                     c.v_Context.throttle->succeeded(
                         LogonThrottle::userKey(outcome.profile->context.name, outcome.profile->user.code),
                         addressOf(c.v_Session.peer));
                   const auto& receptions = c.v_Context.transfers.receptions;
                   if (const auto it = receptions.find(restartCode);
                       outcome.profile && !restartCode.empty() && it != receptions.end() &&
                       it->second.userId == outcome.profile->user.id)
                     c.v_Session.reception = it->second.reception;
                   return {outcome.answer, outcome.logText, {}};
                 };
               },
               {}};
  if (v_Context.throttle && !throttleKey.empty())
    job.settled = [throttle = v_Context.throttle, throttleKey, address, guessFailed] {
      if (*guessFailed) throttle->failed(throttleKey, address, LogonThrottle::nowMs());
    };
  if (v_Context.logonWorkers && v_Context.logonQueue) {
    LogonQueue* queue = v_Context.logonQueue;
    job.workers = v_Context.logonWorkers;
    job.settled = [queue, counted = std::move(job.settled)] {
      if (counted) counted();
      queue->release();
    };
    job.schedule = [this, queue, address, delay](std::function<void()> post) {
      auto enqueue = [queue, address, post = std::move(post)]() mutable { queue->submit(address, std::move(post)); };
      if (delay.count() > 0)
        QTimer::singleShot(delay, this, std::move(enqueue));
      else
        enqueue();
    };
  }
  return job;
}

ServerConnection::Prepared ServerConnection::changePassword(TransactionCode) {
  return StoreJob{[request = v_Request, profile = *v_Session.logon](Store& store) -> Finish {
                    PasswordChangeOutcome outcome = servePasswordChange(store, profile, request);
                    return [outcome = std::move(outcome)](ServerConnection&) -> Reply {
                      return {outcome.answer, outcome.logText, {}};
                    };
                  },
                  {}};
}

ServerConnection::Prepared ServerConnection::listFiles(TransactionCode) {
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
