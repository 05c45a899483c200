#pragma once
// TSockets: the program's TCP client socket. Event driven: a non-blocking
// POSIX socket watched by the thread's Qt event loop; each readiness becomes
// an event on the thread that created the component (the main thread).
//
// Events, in the order they come for one connection:
//   OnSessionConnected, then OnDataNeeded (the connection may be written);
//   OnDataAvailable for each chunk read, in stream order;
//   OnDataNeeded again after a send found the socket full, once it drains;
//   OnSessionClosed when the peer ends the stream (after its last bytes).
// Failures come as OnErrorOccurred with a code of socket_errors.h and its
// text; a failed connect or a connection lost by error raises no close event
// and leaves Connected() as it was, and the owner calls SClose.
//
// Threads: everything runs on the owner thread except SSend, WaitWritable,
// Connected and SocketNumber, which a sender thread may call at any time. A
// close while such a call is in flight shuts the connection down at once and
// releases the descriptor when the call returns, so a descriptor number is
// never reused under a running send.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "transport/host_lookup.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace velmar {

class TSockets;

// A component that takes over a socket's wire (the HTTP client component):
// when linked, the socket's events go to it instead of the socket's own
// handlers, and it passes on what it does not consume.
class TSocketsLink {
 public:
  virtual ~TSocketsLink() = default;
  virtual void SocketsDataAvailable(TSockets& sender, int socket, std::string_view bytes) = 0;
  virtual void SocketsDataNeeded(TSockets& sender, int socket) = 0;
  virtual void SocketsSessionConnected(TSockets& sender, int socket) = 0;
  virtual void SocketsSessionClosed(TSockets& sender, int socket) = 0;
  virtual void SocketsErrorOccurred(TSockets& sender, int socket, int error,
                                    const std::string& msg) = 0;
  // Links back to the socket (which calls it when linked to this component).
  virtual void setCompSockets(TSockets* sockets) = 0;
};

class TSockets {
 public:
  using TDataAvailable = std::function<void(TSockets& sender, int socket, std::string_view bytes)>;
  using TDataNeeded = std::function<void(TSockets& sender, int socket)>;
  using TSessionClosed = std::function<void(TSockets& sender, int socket)>;
  using TSessionConnected = std::function<void(TSockets& sender, int socket)>;
  using TErrorOccurred =
      std::function<void(TSockets& sender, int socket, int error, const std::string& msg)>;

  // Exceptions that escape a handler run from the event loop go here (they
  // must not cross the loop); the default writes them as a warning.
  using ExceptionHandler = std::function<void(std::exception_ptr)>;
  static void SetEventExceptionHandler(ExceptionHandler handler);

  TSockets();
  ~TSockets();
  TSockets(const TSockets&) = delete;
  TSockets& operator=(const TSockets&) = delete;

  // Server address (dotted IPv4 or host name) and port (service name or
  // decimal number), both taken by the next SConnect.
  const std::string& IPAddr() const { return ipAddr_; }
  void setIPAddr(std::string value) { ipAddr_ = std::move(value); }
  const std::string& Port() const { return port_; }
  void setPort(std::string value) { port_ = std::move(value); }
  // Seconds that name resolution and connecting together may take; 0 or
  // less leaves the connect to the system's own time-out.
  int Timeout() const { return timeout_; }
  void setTimeout(int seconds) { timeout_ = seconds; }
  // Largest chunk one OnDataAvailable carries.
  int MaximumReceiveLength() const { return maximumReceiveLength_; }
  void setMaximumReceiveLength(int bytes);
  TSocketsLink* CompORVHTTP() const { return link_; }
  void setCompORVHTTP(TSocketsLink* link);

  TDataAvailable OnDataAvailable;
  TDataNeeded OnDataNeeded;
  TSessionClosed OnSessionClosed;
  TSessionConnected OnSessionConnected;
  TErrorOccurred OnErrorOccurred;

  bool Connected() const { return connected_.load(); }
  int SocketNumber() const { return socketNumber_.load(); }

  // Closes any session socket and starts connecting to IPAddr:Port; the
  // outcome comes as OnSessionConnected or OnErrorOccurred. An empty Port or
  // IPAddr is reported (10022, 10039) and then raised as an exception. A
  // host name is resolved in the background; if it cannot be resolved,
  // 11001 is reported with socket -1.
  void SConnect();
  // One send of `slen` bytes (MSG_NOSIGNAL). `slen` becomes, and the call
  // returns, the count taken: 0 when the socket is full (OnDataNeeded follows
  // once it drains) or `socket` is -1; negative on failure, which is reported
  // (from the event loop when called on another thread), and -1 unreported
  // when `socket` is no longer the session's (closed meanwhile).
  int SSend(int socket, const char* szBuff, int& slen);
  // Waits, on any thread, until `socket` can take more bytes. False on
  // time-out, when the socket is closed meanwhile or is not the session's.
  bool WaitWritable(int socket, int timeoutMs);
  // One receive of at most `rlen` bytes: a count, 0 when the peer closed,
  // negative on failure (not reported); -1 with socket -1. For reads while
  // reading is paused; otherwise bytes arrive through OnDataAvailable.
  int SReceive(int socket, char* szBuff, int rlen);
  // True when at least one byte can be read now.
  bool ThereIsNewData() const;
  // Stops reading (the owner has too many bytes waiting) until resumed; bytes
  // and the end of the stream wait in the system meanwhile.
  void PauseReading();
  void ResumeReading();
  bool ReadingPaused() const { return readingPaused_; }
  // Closes the session socket at once: no more events, the connection is
  // reset rather than lingering, Connected() becomes false.
  void SClose();

  // Dotted address and decimal port of the peer and of the local end of
  // `socket`; empty when it has none.
  std::string GetPeerIPAddr(int socket) const;
  std::string GetPeerPort(int socket) const;
  std::string GetIPAddr(int socket) const;
  std::string GetPort(int socket) const;

 private:
  struct Channel;
  // Done: the connect failed or the stream ended; no more events until SClose.
  enum class Phase { Idle, Resolving, Connecting, Open, Done };

  void report(int socket, const char* function, int code);
  void reportFromAnyThread(int socket, const char* function, int code);
  void startConnect(in_addr address, std::uint16_t port);
  void onReadable();
  void onWritable();
  void onConnectTimeout();
  void stopWatching();
  template <class F>
  void guarded(F&& f);
  std::shared_ptr<Channel> enter(int socket);
  void leave();
  bool onOwnerThread() const;

  std::string ipAddr_;
  std::string port_;
  int timeout_ = 30;
  int maximumReceiveLength_ = 8192;
  TSocketsLink* link_ = nullptr;
  Phase phase_ = Phase::Idle;
  bool readingPaused_ = false;
  std::atomic<bool> connected_{false};
  std::atomic<int> socketNumber_{-1};

  // The session's descriptor and the calls in flight on it, shared with the
  // sender thread under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::shared_ptr<Channel> channel_;
  int inFlight_ = 0;

  HostLookup lookup_;
  std::unique_ptr<QObject> context_;  // owner-thread object for posted work
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QTimer* connectTimer_ = nullptr;
};

}  // namespace velmar
