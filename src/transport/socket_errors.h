#pragma once
// The socket error codes and texts. Codes are the Winsock numbers the rest of
// the program, its logs and its users know; operating-system errno values and
// resolver (getaddrinfo) results are mapped onto them by one table, so the
// texts and the reactions to each code stay the same on this platform.

#include <string>

namespace velmar {

// Codes the program tests by number.
namespace socket_error {
inline constexpr int kInterrupted = 10004;         // EINTR
inline constexpr int kBadSocket = 10009;           // EBADF
inline constexpr int kInvalidArgument = 10022;     // EINVAL
inline constexpr int kWouldBlock = 10035;          // EAGAIN
inline constexpr int kNotSocket = 10038;           // ENOTSOCK
inline constexpr int kDestinationRequired = 10039; // EDESTADDRREQ
inline constexpr int kConnectionAborted = 10053;   // ECONNABORTED
inline constexpr int kConnectionReset = 10054;     // ECONNRESET, EPIPE
inline constexpr int kTimedOut = 10060;            // ETIMEDOUT, the connect time-out
inline constexpr int kConnectionRefused = 10061;   // ECONNREFUSED
inline constexpr int kHostNotFound = 11001;        // EAI_NONAME
}  // namespace socket_error

// The text of a code; "Erro desconhecido" for a code outside the table.
std::string socketErrorText(int code);

// The code of an errno value. An errno the table does not know becomes
// 20000 + errno: it reads "Erro desconhecido" but keeps the number in logs.
int socketErrorFromErrno(int errnoValue);

// The code of a getaddrinfo result (EAI_*); EAI_SYSTEM maps `errnoValue`.
int socketErrorFromResolver(int eaiValue, int errnoValue);

// Errors after which the connection is unusable, so its owner closes it.
bool socketErrorClosesConnection(int code);

}  // namespace velmar
