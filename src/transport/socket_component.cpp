/*
 * A single TCP client connection driven by the Qt event loop. SConnect checks the port and
 * address, then resolves the name through HostLookup if needed. startConnect opens a non-blocking
 * socket; the connect finishing shows up as writability. phase_ tracks Idle, Resolving,
 * Connecting, Open and Done, and each event handler checks it, so stale events do nothing. Events
 * go to the link when one is set, else to the On callbacks. SSend, SReceive and WaitWritable may
 * run on other threads: they borrow the shared Channel under mutex_ and count themselves in
 * inFlight_.
 */
#include "transport/socket_component.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "transport/socket_errors.h"
#include "transport/tcp_port.h"

namespace velmar {

// One connection's descriptor, with an eventfd that wakes a sender thread
// waiting on it when the connection is closed. Whoever drops the last
// reference (SClose, or a send that was in flight then) releases both.
struct TSockets::Channel {
  int fd;
  int wakeFd;
  Channel(int f, int w) : fd(f), wakeFd(w) {}
  // Runs when the last shared_ptr goes, which can be on a sender thread after SClose has already
  // dropped its own reference.
  ~Channel() {
    ::close(fd);
    ::close(wakeFd);
  }
  // Adding 1 to the eventfd counter makes wakeFd readable, which ends a poll waiting on it in
  // WaitWritable.
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
};

namespace {

// A function-local static, so the handler exists on first use and is shared by every TSockets. By
// default it logs the exception's message and does not rethrow it.
TSockets::ExceptionHandler& exceptionHandler() {
  static TSockets::ExceptionHandler handler = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      qWarning("Exceção em evento de socket: %s", e.what());
    } catch (...) {
      qWarning("Exceção em evento de socket");
    }
  };
  return handler;
}

// The first `limit` characters of UTF-8 text, never splitting one.
std::string cutCharacters(const std::string& text, std::size_t limit) {
  // Only lead bytes are counted; continuation bytes match 10xxxxxx. With limit 2 on "aéb" (bytes
  // 61 C3 A9 62), the third character starts at i=3, which gives substr(0,3) = "aé".
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == limit) return text.substr(0, i);
  }
  return text;
}

// EINTR is treated like EAGAIN: nothing was transferred and the caller tries again later.
bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

std::string addressText(const sockaddr_in& sin) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

// Replaces the single shared handler for all objects. An empty function makes guarded drop
// exceptions without any report.
void TSockets::SetEventExceptionHandler(ExceptionHandler handler) {
  exceptionHandler() = std::move(handler);
}

// Notifiers and timer are children of context_ and are destroyed with it. Each signal runs through
// guarded, so an exception from a callback ends at the exception handler and does not reach the
// event loop.
TSockets::TSockets() : context_(std::make_unique<QObject>()) {
  readNotifier_ = new QSocketNotifier(QSocketNotifier::Read, context_.get());
  writeNotifier_ = new QSocketNotifier(QSocketNotifier::Write, context_.get());
  connectTimer_ = new QTimer(context_.get());
  connectTimer_->setSingleShot(true);
  QObject::connect(readNotifier_, &QSocketNotifier::activated, context_.get(),
                   [this] { guarded([this] { onReadable(); }); });
  QObject::connect(writeNotifier_, &QSocketNotifier::activated, context_.get(),
                   [this] { guarded([this] { onWritable(); }); });
  QObject::connect(connectTimer_, &QTimer::timeout, context_.get(),
                   [this] { guarded([this] { onConnectTimeout(); }); });
}

// SClose wakes any sender blocked in WaitWritable. The wait on drained_ then blocks until every
// enter has been matched by its leave.
TSockets::~TSockets() {
  SClose();
  // A sender thread may still be inside SSend or WaitWritable (woken by the
  // close above): wait until it is out before the members go.
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return inFlight_ == 0; });
}

template <class F>
void TSockets::guarded(F&& f) {
  try {
    f();
  } catch (...) {
    if (exceptionHandler()) exceptionHandler()(std::current_exception());
  }
}

// The owner thread is the thread context_ belongs to. Notifiers, timer and callbacks may only be
// touched there.
bool TSockets::onOwnerThread() const { return QThread::currentThread() == context_->thread(); }

// Zero or negative becomes 1, so recv always asks for at least one byte.
void TSockets::setMaximumReceiveLength(int bytes) { maximumReceiveLength_ = bytes > 0 ? bytes : 1; }

void TSockets::setCompORVHTTP(TSocketsLink* link) {
  if (link == link_) return;
  link_ = link;
  if (link_) link_->setCompSockets(this);
}

// An error goes to the link if one is set, else to OnErrorOccurred. With neither set it becomes an
// exception whose message is cut to 256 characters. Inside an event handler, guarded passes that
// exception on to the exception handler.
void TSockets::report(int socket, const char* function, int code) {
  const std::string text = socketErrorText(code);
  if (link_) {
    link_->SocketsErrorOccurred(*this, socket, code, text);
  } else if (OnErrorOccurred) {
    OnErrorOccurred(*this, socket, code, text);
  } else {
    const std::string composed =
        "Erro " + std::to_string(code) + " na função " + function + "\r\n" + text;
    throw std::runtime_error(cutCharacters("ERRO: " + composed, 256));
  }
}

// Handlers run on the owner thread only; a failure seen on a sender thread
// is reported from the event loop.
void TSockets::reportFromAnyThread(int socket, const char* function, int code) {
  if (onOwnerThread()) {
    report(socket, function, code);
    return;
  }
  // function is captured as a pointer; the callers pass string literals.
  QMetaObject::invokeMethod(
      context_.get(), [this, socket, function, code] { guarded([&] { report(socket, function, code); }); },
      Qt::QueuedConnection);
}

// Returns the channel only while it still holds this descriptor, and counts the caller in
// inFlight_. Each non-null result must be matched by one leave.
std::shared_ptr<TSockets::Channel> TSockets::enter(int socket) {
  std::lock_guard lock(mutex_);
  if (!channel_ || channel_->fd != socket) return nullptr;
  ++inFlight_;
  return channel_;
}

void TSockets::leave() {
  std::lock_guard lock(mutex_);
  // The last sender to leave wakes the destructor waiting on drained_.
  if (--inFlight_ == 0) drained_.notify_all();
}

void TSockets::SConnect() {
  // If report itself throws because no receiver is set, that exception escapes instead of the one
  // below.
  if (port_.empty()) {
    report(-1, "SConnect", socket_error::kInvalidArgument);
    throw std::runtime_error("ERRO: porta TCP não especificada");
  }
  if (ipAddr_.empty()) {
    report(-1, "SConnect", socket_error::kDestinationRequired);
    throw std::runtime_error("ERRO: Servidor/Endereço IP não informado");
  }
  // Any previous connection is closed first. Clearing readingPaused_ keeps an old pause from
  // carrying into the new connection.
  SClose();
  readingPaused_ = false;
  const std::uint16_t port = tcpPortFromText(port_);
  // A timeout_ of 0 or less starts no timer. With 30, one timer of 30 seconds covers both
  // resolving and connecting.
  if (timeout_ > 0) connectTimer_->start(std::chrono::seconds(timeout_));
  in_addr address{};
  // Text that inet_aton accepts as an address skips the resolver; anything else is looked up as a
  // host name.
  if (inet_aton(ipAddr_.c_str(), &address)) {
    startConnect(address, port);
    return;
  }
  phase_ = Phase::Resolving;
  lookup_.start(ipAddr_, [this, port](int error, in_addr resolved) {
    guarded([&] {
      // SClose and a timeout both move phase_ away from Resolving, so a late answer is ignored.
      if (phase_ != Phase::Resolving) return;
      if (error == 0) {
        startConnect(resolved, port);
        return;
      }
      connectTimer_->stop();
      phase_ = Phase::Idle;
      report(-1, "SConnect", error);
    });
  });
}

void TSockets::startConnect(in_addr address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  // The eventfd is made only if the socket opened. wakeFd < 0 then covers both failures, and errno
  // comes from whichever call failed.
  const int wakeFd = fd < 0 ? -1 : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    connectTimer_->stop();
    phase_ = Phase::Idle;
    report(-1, "SConnect (socket)", socketErrorFromErrno(e));
    return;
  }
  // Packets are small requests and answers: send each at once instead of
  // holding it for the peer's acknowledgement of the previous one.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    // channel_ is written under mutex_ because sender threads read it in enter.
    std::lock_guard lock(mutex_);
    channel_ = std::make_shared<Channel>(fd, wakeFd);
  }
  socketNumber_ = fd;
  readNotifier_->setSocket(fd);
  writeNotifier_->setSocket(fd);
  phase_ = Phase::Connecting;

  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr = address;
  // A non-blocking connect normally returns EINPROGRESS. Either way, onWritable reads the outcome
  // from SO_ERROR.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0 ||
      errno == EINPROGRESS) {
    writeNotifier_->setEnabled(true);  // writable = the connect finished
    return;
  }
  const int e = errno;
  connectTimer_->stop();
  // Phase Done keeps the descriptor until SClose.
  phase_ = Phase::Done;
  report(fd, "SConnect", socketErrorFromErrno(e));
}

// While resolving, the look-up is cancelled and the error is reported with socket -1. While
// connecting, the descriptor is reported. In any other phase the timeout is ignored.
void TSockets::onConnectTimeout() {
  if (phase_ == Phase::Resolving) {
    lookup_.cancel();
    phase_ = Phase::Idle;
    report(-1, "SConnect", socket_error::kTimedOut);
  } else if (phase_ == Phase::Connecting) {
    stopWatching();
    phase_ = Phase::Done;
    report(socketNumber_, "FD_CONNECT", socket_error::kTimedOut);
  }
}

void TSockets::onWritable() {
  const int fd = socketNumber_;
  if (phase_ == Phase::Connecting) {
    connectTimer_->stop();
    int error = 0;
    socklen_t length = sizeof error;
    // If getsockopt itself fails, its errno stands in as the connect error.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      stopWatching();
      phase_ = Phase::Done;
      report(fd, "FD_CONNECT", socketErrorFromErrno(error));
      return;
    }
    writeNotifier_->setEnabled(false);
    // A PauseReading made between SConnect and the connect finishing is kept.
    if (!readingPaused_) readNotifier_->setEnabled(true);
    phase_ = Phase::Open;
    connected_ = true;
    if (link_)
      link_->SocketsSessionConnected(*this, fd);
    else if (OnSessionConnected)
      OnSessionConnected(*this, fd);
    // The new connection can be written; a handler may have closed it.
    if (phase_ != Phase::Open || socketNumber_ != fd) return;
  } else if (phase_ == Phase::Open) {
    // The socket drained after SSend armed the notifier. It is disabled so it does not fire again
    // while the socket stays writable.
    writeNotifier_->setEnabled(false);
  } else {
    return;
  }
  if (link_)
    link_->SocketsDataNeeded(*this, fd);
  else if (OnDataNeeded)
    OnDataNeeded(*this, fd);
}

void TSockets::onReadable() {
  if (phase_ != Phase::Open || readingPaused_) return;
  const int fd = socketNumber_;
  // A handler may run the event loop and get the next chunk meanwhile, so
  // each chunk has a buffer of its own.
  char small[16384];
  // Up to 16384 bytes go on the stack. A larger maximumReceiveLength_, for example 65536, uses a
  // heap vector of that size.
  std::vector<char> large;
  char* buffer = small;
  if (maximumReceiveLength_ > static_cast<int>(sizeof small)) {
    large.resize(static_cast<std::size_t>(maximumReceiveLength_));
    buffer = large.data();
  }
  // One recv per notification; bytes beyond the limit stay queued and the notifier fires again.
  const ssize_t n = ::recv(fd, buffer, static_cast<std::size_t>(maximumReceiveLength_), 0);
  if (n > 0) {
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (link_)
      link_->SocketsDataAvailable(*this, fd, bytes);
    else if (OnDataAvailable)
      OnDataAvailable(*this, fd, bytes);
    return;
  }
  if (n < 0 && wouldBlock(errno)) return;
  const int e = errno;
  stopWatching();
  phase_ = Phase::Done;
  // A result of 0 is the peer's orderly close. A negative result with any other errno is reported
  // as an error after this block.
  if (n == 0) {
    connected_ = false;
    if (link_)
      link_->SocketsSessionClosed(*this, fd);
    else if (OnSessionClosed)
      OnSessionClosed(*this, fd);
    return;
  }
  // Reset, aborted or timed out: the connection is gone, though it stays
  // "connected" until its owner closes it.
  report(fd, "FD_CLOSE", socketErrorFromErrno(e));
}

void TSockets::stopWatching() {
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
}

// slen is in and out: the bytes requested, then the bytes sent. Socket -1 sends nothing and
// returns 0. A closed socket returns -1. Would-block gives 0 and arms the write notifier, so
// OnDataNeeded follows once the socket drains.
int TSockets::SSend(int socket, const char* szBuff, int& slen) {
  if (socket == -1) {
    slen = 0;
    return 0;
  }
  const std::shared_ptr<Channel> channel = enter(socket);
  if (!channel) {  // closed meanwhile: the close already told the owner
    slen = -1;
    return -1;
  }
  ssize_t n = ::send(channel->fd, szBuff, static_cast<std::size_t>(slen > 0 ? slen : 0),
                     MSG_NOSIGNAL);
  // errno is saved before any other call can change it.
  const int e = errno;
  int failure = 0;
  if (n < 0 && wouldBlock(e)) {
    n = 0;
    // Tell the owner (OnDataNeeded) when the socket drains.
    auto arm = [this, socket] {
      // Checked again because a queued arm may run after the connection was closed or replaced.
      if (phase_ == Phase::Open && socketNumber_ == socket) writeNotifier_->setEnabled(true);
    };
    if (onOwnerThread())
      arm();
    else
      QMetaObject::invokeMethod(context_.get(), arm, Qt::QueuedConnection);
  } else if (n < 0) {
    failure = socketErrorFromErrno(e);
    // On the owner thread the failure is reported only after leave. If report threw first,
    // inFlight_ would never drop, and the destructor would wait forever.
    if (!onOwnerThread()) reportFromAnyThread(socket, "SSend", failure);
  }
  leave();
  slen = static_cast<int>(n);
  if (failure && onOwnerThread()) report(socket, "SSend", failure);
  return slen;
}

// Returns true only if the socket became writable within timeoutMs. It returns false on timeout,
// poll error, a close meanwhile or an unknown socket.
bool TSockets::WaitWritable(int socket, int timeoutMs) {
  const std::shared_ptr<Channel> channel = enter(socket);
  if (!channel) return false;
  pollfd fds[2] = {{channel->fd, POLLOUT, 0}, {channel->wakeFd, POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int rc;
  for (;;) {
    // The remaining time is recomputed after each EINTR. A 1000 ms wait interrupted at 400 ms
    // polls again for about 600 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    rc = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (rc >= 0 || errno != EINTR) break;
  }
  // A wake on fds[1] means SClose ran. Any event on the socket itself, error or hang-up included,
  // counts as writable.
  bool ready = rc > 0 && fds[1].revents == 0 && fds[0].revents != 0;
  {
    std::lock_guard lock(mutex_);
    // The channel is compared by identity, not by descriptor number, because a new connection may
    // reuse the same number.
    ready = ready && channel_ == channel;  // not closed while waiting
  }
  leave();
  return ready;
}

int TSockets::SReceive(int socket, char* szBuff, int rlen) {
  if (socket == -1) return -1;
  const std::shared_ptr<Channel> channel = enter(socket);
  if (!channel) return -1;
  // Does not block. recv's result is returned as is: -1 when nothing is queued, 0 after the peer
  // closed.
  const ssize_t n = ::recv(channel->fd, szBuff, static_cast<std::size_t>(rlen > 0 ? rlen : 0),
                           MSG_DONTWAIT);
  leave();
  return static_cast<int>(n);
}

bool TSockets::ThereIsNewData() const {
  std::lock_guard lock(mutex_);
  if (!channel_) return false;
  char byte;
  // Peeks one byte without consuming it. The result is false when closed, when nothing is queued,
  // or when the peer has closed.
  return ::recv(channel_->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Incoming bytes stay in the kernel buffer until ResumeReading.
void TSockets::PauseReading() {
  readingPaused_ = true;
  readNotifier_->setEnabled(false);
}

void TSockets::ResumeReading() {
  readingPaused_ = false;
  // Outside Open only the flag changes; onWritable enables reading when the connect finishes.
  if (phase_ == Phase::Open) readNotifier_->setEnabled(true);
}

// Can be called in any phase and more than once; with no channel it only resets state.
void TSockets::SClose() {
  lookup_.cancel();
  connectTimer_->stop();
  stopWatching();
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(mutex_);
    // Once channel_ is empty, every enter fails. Senders still running keep their own reference.
    channel = std::move(channel_);
  }
  socketNumber_ = -1;
  connected_ = false;
  phase_ = Phase::Idle;
  if (!channel) return;
  ::shutdown(channel->fd, SHUT_RDWR);
  // Reset instead of lingering over unsent bytes.
  const linger noLinger{1, 0};
  setsockopt(channel->fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  // The wake comes after shutdown, so a WaitWritable blocked in poll returns, sees the channel
  // gone and gives false.
  channel->wake();
  // The descriptor is released here, or by the send still running on it.
}

namespace {

// Reads the peer's or the local IPv4 endpoint: the port in decimal host order, or the dotted
// address. It is empty on failure or for a non-IPv4 family.
std::string endpoint(int fd, bool peer, bool wantPort) {
  sockaddr_in sin{};
  socklen_t length = sizeof sin;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&sin), &length)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length);
  if (rc != 0 || sin.sin_family != AF_INET) return {};
  return wantPort ? std::to_string(ntohs(sin.sin_port)) : addressText(sin);
}

}  // namespace

std::string TSockets::GetPeerIPAddr(int socket) const {
  std::lock_guard lock(mutex_);
  // The number is checked against the current channel under mutex_. A stale number gives an empty
  // string instead of querying whatever descriptor now has it.
  return channel_ && channel_->fd == socket ? endpoint(socket, true, false) : std::string();
}

std::string TSockets::GetPeerPort(int socket) const {
  std::lock_guard lock(mutex_);
  return channel_ && channel_->fd == socket ? endpoint(socket, true, true) : std::string();
}

std::string TSockets::GetIPAddr(int socket) const {
  std::lock_guard lock(mutex_);
  return channel_ && channel_->fd == socket ? endpoint(socket, false, false) : std::string();
}

std::string TSockets::GetPort(int socket) const {
  std::lock_guard lock(mutex_);
  return channel_ && channel_->fd == socket ? endpoint(socket, false, true) : std::string();
}

}  // namespace velmar
