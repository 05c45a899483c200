/*
 * Keeps one listening instance per user and configuration file by binding a QLocalServer to a
 * socket whose name comes from the configuration file's path. The constructor settles the folder
 * and the name, or stores the reason in error_ and leaves path_ empty, after which listen() and
 * requestRestore() only return false. listen() creates the server once; when the name is taken it
 * probes the name to tell a live instance from a leftover socket. serve() checks each accepted
 * peer's user and answers one request line, and requestRestore() is the client side of that
 * exchange.
 */
#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/event_wait.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Longest request line accepted, in bytes; more than this buffered without a newline closes the
// connection.
constexpr qint64 c_MaxRequest = 64;
// A peer still connected after this many milliseconds is aborted, so a silent client cannot hold a
// connection open.
constexpr int c_SilentPeerMs = 5000;

// The folder exists (made 0700 when missing), is a real folder of this user
// and lets nobody else in.
bool privateFolder(const std::string& folder, std::string& reason) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder shows up as a link and fails the
  // S_ISDIR test below.
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      reason = folder + ": " + std::strerror(errno);
      return false;
    }
    std::error_code ec;
    // A failure here is not checked; it shows up as the mkdir error below.
    fs::create_directories(fs::path(folder).parent_path(), ec);
    // EEXIST is accepted because another process may make the folder in between; the second lstat
    // then checks whatever is there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      reason = folder + ": " + std::strerror(errno);
      return false;
    }
    if (::lstat(folder.c_str(), &st) != 0) {
      reason = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  // Only the first failing check is reported; 077 covers every group and other bit, so mode 0750
  // is refused.
  if (!S_ISDIR(st.st_mode)) reason = folder + " is not a folder";
  else if (st.st_uid != ::geteuid()) reason = folder + " belongs to another user";
  else if ((st.st_mode & 077) != 0) reason = folder + " is open to other users";
  // Success is read off an empty reason, so callers must pass an empty string.
  return reason.empty();
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // Only an absolute value counts; an unset, empty or relative one gives the fallback.
  return (v != nullptr && *v == '/') ? std::string(v) : fallback;
}

bool samePeerUser(const QLocalSocket* socket) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // SO_PEERCRED gives the credentials of the process at the other end; its user must be this
  // process's effective user.
  return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
         cred.uid == ::geteuid();
}

}  // namespace

std::string SingleInstance::f_PastaSoquetes(std::string* reason) {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    folder = std::string(runtime) + "/velmarcl";
  } else {
    const char* home = std::getenv("HOME");
    folder = envOr("XDG_CACHE_HOME", std::string(home != nullptr ? home : "") + "/.cache") + "/velmarcl";
  }
  std::string why;
  if (!privateFolder(folder, why)) {
    if (reason != nullptr) *reason = why;
    return {};
  }
  return folder;
}

SingleInstance::SingleInstance(const std::string& configFile, const std::string& socketFolder, QObject* parent)
    : QObject(parent) {
  std::string why;
  std::string folder = socketFolder;
  if (folder.empty()) folder = f_PastaSoquetes(&why);
  else if (!privateFolder(folder, why)) folder.clear();
  if (folder.empty()) {
    error_ = QString::fromStdString(why);
    return;
  }
  std::error_code ec;
  // weakly_canonical resolves links and dot parts of the existing prefix, so the same file reached
  // by different relative paths yields the same name.
  const std::string canonical = fs::weakly_canonical(fs::absolute(configFile, ec), ec).string();
  // Keeps 16 hex digits, 64 bits of the SHA-256, giving a name such as velmarcl- followed by those
  // digits.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(canonical), QCryptographicHash::Sha256).toHex().left(16);
  path_ = QString::fromStdString(folder) + "/velmarcl-" + QString::fromLatin1(digest);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listening() const { return server_ != nullptr && server_->isListening(); }

bool SingleInstance::listen() {
  if (path_.isEmpty()) return false;
  if (listening()) return true;
  if (server_ == nullptr) {
    server_ = new QLocalServer(this);
    // The handler drains every pending connection, since one newConnection signal can stand for
    // several.
    connect(server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = server_->nextPendingConnection()) serve(socket);
    });
  }
  if (server_->listen(path_)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) {
    error_ = server_->errorString();
    return false;
  }
  // Someone answers on the name: another instance runs. Nobody answers: an
  // instance died and left its socket behind.
  QLocalSocket probe;
  probe.connectToServer(path_);
  // Only a probe that reached the connected state within 1000 ms counts as alive; a refused one,
  // or one still connecting, counts as a leftover.
  const bool alive = waitUntil([&] { return probe.state() != QLocalSocket::ConnectingState; }, 1000) &&
                     probe.state() == QLocalSocket::ConnectedState;
  probe.abort();
  if (alive) {
    error_ = QStringLiteral("another instance is running");
    return false;
  }
  QLocalServer::removeServer(path_);
  if (server_->listen(path_)) return true;
  error_ = server_->errorString();
  return false;
}

void SingleInstance::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!samePeerUser(socket)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // The timer's context is the socket, so the timer goes away with it; otherwise it cuts the peer
  // off.
  QTimer::singleShot(c_SilentPeerMs, socket, [socket] { socket->abort(); });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    // Waits for a whole line; once more than 64 bytes wait with no newline the request can no
    // longer be valid.
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > c_MaxRequest) socket->abort();
      return;
    }
    // readLine reads at most maxSize - 1 bytes, so 65 allows the 64 accepted; trimmed drops the
    // newline and surrounding spaces.
    const QByteArray request = socket->readLine(c_MaxRequest + 1).trimmed();
    if (request != c_PedidoRestaurar) {
      socket->abort();
      return;
    }
    // The answer is flushed before the disconnect, and the signal is emitted last.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit restoreRequested();
  });
}

bool SingleInstance::requestRestore(int timeoutMs) {
  if (path_.isEmpty()) return false;
  QLocalSocket socket;
  bool confirmed = false;
  bool over = false;
  // The handlers capture locals by reference; their context is the socket, destroyed on return, so
  // none can run afterwards.
  connect(&socket, &QLocalSocket::connected, &socket, [&] {
    socket.write(QByteArray(c_PedidoRestaurar) + "\n");
    socket.flush();
  });
  const auto readAnswer = [&] {
    // Once over is set nothing more is read; readLine(64) takes at most 63 bytes.
    if (!over && socket.canReadLine()) confirmed = socket.readLine(c_MaxRequest).trimmed() == "ok";
  };
  connect(&socket, &QLocalSocket::readyRead, &socket, [&] {
    readAnswer();
    if (confirmed) over = true;
  });
  connect(&socket, &QLocalSocket::errorOccurred, &socket, [&] {
    // An error or disconnect may arrive with the answer already buffered, so it is read before
    // stopping.
    readAnswer();
    over = true;
  });
  connect(&socket, &QLocalSocket::disconnected, &socket, [&] {
    readAnswer();
    over = true;
  });
  socket.connectToServer(path_);
  // A timeout leaves confirmed false.
  waitUntil([&] { return over; }, timeoutMs);
  socket.abort();
  return confirmed;
}

}  // namespace velmar
