#include "server/exchange_server.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <QSocketNotifier>
#include <QTimer>

#include "server/secure_random.h"

namespace velmar::server {

namespace {

std::system_error socketError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

std::string peerText(const sockaddr_in& sin) {
  char address[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sin.sin_addr, address, sizeof address);
  return std::string(address) + ":" + std::to_string(ntohs(sin.sin_port));
}

}  // namespace

void parseListenAddress(const std::string& text, ServeOptions& options) {
  const auto colon = text.rfind(':');
  const std::string address = colon == std::string::npos ? options.address : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    throw std::invalid_argument("--listen: \"" + address + "\" is not an IPv4 address");
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
    throw std::invalid_argument("--listen: \"" + port + "\" is not a port number (0 picks a free one)");
  options.address = address;
  options.port = static_cast<std::uint16_t>(value);
}

ExchangeServer::ExchangeServer(const std::filesystem::path& dataDir, ServeOptions options, Log log)
    : v_Options(std::move(options)),
      v_Log(std::move(log)),
      v_Workers(dataDir, v_Options.storeThreads),
      v_Context{v_Workers, ServerIdentity{}, v_Log, [this](ServerConnection& c) { dispose(c); }, v_Transfers, {}} {
  if (v_Options.faults.enabled)
    v_Context.wrapLink = [this](std::unique_ptr<ClientLink> link, LinkOwner& owner) -> std::unique_ptr<ClientLink> {
      return std::make_unique<FaultyLink>(std::move(link), v_Options.faults, owner);
    };
  v_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (v_Listener < 0) throw socketError("socket");
  const int one = 1;
  ::setsockopt(v_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(v_Options.port);
  ::inet_pton(AF_INET, v_Options.address.c_str(), &sin.sin_addr);
  if (::bind(v_Listener, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(v_Listener, 128) != 0) {
    const auto error = socketError("cannot listen on " + v_Options.address + ":" + std::to_string(v_Options.port));
    ::close(v_Listener);
    throw error;
  }
  socklen_t length = sizeof sin;
  ::getsockname(v_Listener, reinterpret_cast<sockaddr*>(&sin), &length);
  v_Port = ntohs(sin.sin_port);

  v_AcceptNotifier = std::make_unique<QSocketNotifier>(v_Listener, QSocketNotifier::Read);
  QObject::connect(v_AcceptNotifier.get(), &QSocketNotifier::activated, [this] { acceptPending(); });
  v_AcceptRetry = std::make_unique<QTimer>();
  v_AcceptRetry->setSingleShot(true);
  QObject::connect(v_AcceptRetry.get(), &QTimer::timeout, [this] { v_AcceptNotifier->setEnabled(true); });
}

ExchangeServer::~ExchangeServer() {
  v_AcceptNotifier->setEnabled(false);
  ::close(v_Listener);
  // Deleting a connection ends its transfers, which touches the registry.
  auto connections = std::move(v_Connections);
  for (auto& [serial, connection] : connections) delete connection;
}

std::int32_t ExchangeServer::newIdentifier() {
  for (;;) {
    const auto bytes = randomBytes(4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    const auto id = static_cast<std::int32_t>(value & 0x7fffffffu);
    if (id != 0 && !v_Transfers.connections.count(id)) return id;
  }
}

void ExchangeServer::acceptPending() {
  for (;;) {
    sockaddr_in sin{};
    socklen_t length = sizeof sin;
    const int fd = ::accept4(v_Listener, reinterpret_cast<sockaddr*>(&sin), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop accepting for a moment instead of spinning.
        v_Log(std::string("cannot accept connections: ") + std::strerror(errno));
        v_AcceptNotifier->setEnabled(false);
        v_AcceptRetry->start(200);
      }
      return;
    }
    // Answers are small and awaited one by one: send them at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::uint64_t serial = v_NextSerial++;
    const std::int32_t id = newIdentifier();
    auto* connection = new ServerConnection(v_Context, fd, serial, id, peerText(sin));
    v_Transfers.connections.emplace(id, connection);
    v_Connections.emplace(serial, connection);
    v_Log("#" + std::to_string(serial) + " " + peerText(sin) + ": connected (" +
          std::to_string(v_Connections.size()) + " open)");
  }
}

void ExchangeServer::dispose(ServerConnection& connection) {
  v_Transfers.connections.erase(connection.session().v_SocketConexaoServidor);
  v_Connections.erase(connection.serial());
  // It may be inside one of its own event handlers right now.
  connection.deleteLater();
}

}  // namespace velmar::server
