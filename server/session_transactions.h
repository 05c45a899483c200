#pragma once
// The session transactions the exchange server serves: station
// identification (2053 on the control connection, 2083 on a transfer
// connection), logon (2002) and password change (2005). Each takes the
// request as received (information already expanded) and builds the answer;
// the connection sends it. Logon and password change read the store and
// compute a slow password hash, so they run away from the event loop.

#include <cstdint>
#include <optional>
#include <string>

#include "wire/packet_records.h"
#include "wire/error_codes.h"
#include "wire/session_records.h"
#include "server/file_transfer_state.h"
#include "server/store.h"

namespace velmar::server {

// The error codes the session transactions answer with: InvalidTransaction
// (not served yet), AccessDenied (unknown user or wrong password),
// TransactionSequence (a request letter the step does not take),
// SystemProblem (the store failed), AccessNotAuthorized (the user is
// blocked), OperationBlocked (the user's rights forbid it),
// InvalidDataReceived (the request record is cut short), ContextNotFound,
// InvalidParameter (an unusable new password), ContextBlocked, NotLoggedOn
// and AdministratorRequiredForOtherPassword.

// How the server names itself in identification answers. The client takes a
// program name beginning with "RUDUDOVA" for the monitoring program, so this
// one must not.
struct ServerIdentity {
  std::string v_NomeProgRemoto = "VelmarServidor";
  TArrayVersion v_VersaoProgRemoto{1, 0, 0, 0};
};

// What a connection knows about itself and its logged-on user.
struct Session {
  std::int32_t v_SocketConexaoServidor = 0;  // the connection's identifier
  std::string peer;                          // "address:port" of the client
  std::optional<LogonProfile> logon;         // set while a user is logged on
  std::optional<CurrentTransmission> transmission;
  std::optional<CurrentReception> reception;
};

// An "E" answer with the code and its text from the error table.
T_RegTransacao errorAnswer(ErrorCode v_CodErro);

// A request's record is at least `size` bytes and of type "0"; otherwise the
// error answer to send instead.
std::optional<T_RegTransacao> checkRequest(const T_RegTransacao& request, std::size_t size);

// 2053 and 2083: the station's record sent back with the server's fields
// filled (connection identifier, date-time, program name and version, the
// logged-on user) and the client's address as its internet host name.
T_RegTransacao identificationAnswer(const T_RegTransacao& request, const Session& session,
                                    const ServerIdentity& identity);

// The logon answer for a profile: every right, the storage information and
// the user's names.
T_RespLogonOk logonAnswerFor(const LogonProfile& profile);

struct LogonOutcome {
  T_RegTransacao answer;
  std::optional<LogonProfile> profile;  // set when the logon succeeded
  std::string logText;                  // for the server log; never holds a password
};

LogonOutcome serveLogon(Store& store, const T_RegTransacao& request);

struct PasswordChangeOutcome {
  T_RegTransacao answer;
  std::string logText;
};

// Changes the password of the logged-on user `session` only (error 133 for
// anyone else), after checking the current password and the user's rights.
PasswordChangeOutcome servePasswordChange(Store& store, const LogonProfile& session,
                                          const T_RegTransacao& request);

}  // namespace velmar::server
