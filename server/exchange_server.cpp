/*
 * Binds a non-blocking IPv4 listener, accepts connections when Qt's socket notifier fires, and
 * keeps each live ServerConnection in two maps: v_Connections by serial and the transfer registry
 * by random identifier. Each accepted socket must pass the total limit and then the per-address
 * limit; refusals are tallied in RefusalLog. A connection leaves both maps through dispose, which
 * the context's callback calls, and the event loop deletes it later. A periodic sweep ends
 * connections that overstayed and retries waiting transmissions, and a daily timer posts
 * partial-upload purging and file aging to the store workers.
 */
#include "server/exchange_server.h"

#include <arpa/inet.h>
#include <malloc.h>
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

#include "common/date_time.h"
#include "server/file_aging.h"
#include "server/partial_uploads.h"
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
  // The whole port text must be decimal digits no greater than 65535, so "8080x", "-1" and "70000"
  // are refused; `options` changes only after both parts have parsed.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
    throw std::invalid_argument("--listen: \"" + port + "\" is not a port number (0 picks a free one)");
  options.address = address;
  options.port = static_cast<std::uint16_t>(value);
}

ExchangeServer::ExchangeServer(const std::filesystem::path& dataDir, ServeOptions options, Log log)
    : v_Options(std::move(options)),
      v_Log(std::move(log)),
      v_Workers(dataDir, v_Options.storeThreads),
      v_LogonWorkers(dataDir, v_Options.logonThreads),
      v_LogonQueue(static_cast<std::size_t>(v_Options.logonThreads)),
      v_Throttle(dataDir, v_Options.throttle),
      v_Context{v_Workers, ServerIdentity{}, v_Log, [this](ServerConnection& c) { dispose(c); }, v_Transfers, {}},
      v_Refusals(v_Log) {
  v_Context.logonWorkers = &v_LogonWorkers;
  v_Context.logonQueue = &v_LogonQueue;
  v_Context.throttle = &v_Throttle;
  v_Context.spaceReserve = v_Options.spaceReserve;
  // Every FaultyLink made here refers to the one FaultHooks in v_Options, so request and transfer
  // counts are shared by all connections.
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
    // The error is built before close, so errno still holds the bind or listen failure.
    const auto error = socketError("cannot listen on " + v_Options.address + ":" + std::to_string(v_Options.port));
    ::close(v_Listener);
    throw error;
  }
  // Reads back the bound port, which is the one the kernel picked when the option was 0.
  socklen_t length = sizeof sin;
  ::getsockname(v_Listener, reinterpret_cast<sockaddr*>(&sin), &length);
  v_Port = ntohs(sin.sin_port);

  v_AcceptNotifier = std::make_unique<QSocketNotifier>(v_Listener, QSocketNotifier::Read);
  QObject::connect(v_AcceptNotifier.get(), &QSocketNotifier::activated, [this] { acceptPending(); });
  v_AcceptRetry = std::make_unique<QTimer>();
  v_AcceptRetry->setSingleShot(true);
  QObject::connect(v_AcceptRetry.get(), &QTimer::timeout, [this] { v_AcceptNotifier->setEnabled(true); });

  v_Sweep = std::make_unique<QTimer>();
  QObject::connect(v_Sweep.get(), &QTimer::timeout, [this] { sweep(); });
  v_Sweep->start(v_Options.limits.sweepInterval());
  // Runs once at start, then every 24 hours.
  dailyUpkeep();
  v_DailyUpkeep = std::make_unique<QTimer>();
  QObject::connect(v_DailyUpkeep.get(), &QTimer::timeout, [this] { dailyUpkeep(); });
  v_DailyUpkeep->start(std::chrono::hours(24));
}

ExchangeServer::~ExchangeServer() {
  v_AcceptNotifier->setEnabled(false);
  ::close(v_Listener);
  // Deleting a connection ends its transfers, which touches the registry.
  auto connections = std::move(v_Connections);
  // v_Connections is already empty while these deletions run, so nothing that runs during them
  // finds a connection there.
  for (auto& [serial, connection] : connections) delete connection;
}

std::int32_t ExchangeServer::newIdentifier() {
  for (;;) {
    const auto bytes = randomBytes(4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    // Masking the top bit keeps the identifier a non-negative int32; zero and identifiers of live
    // connections are drawn again.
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
      // Interrupted calls and connections aborted while queued are skipped. Any other failure ends
      // this round, including EAGAIN once the queue is drained.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop accepting for a moment instead of spinning.
        v_Log(std::string("cannot accept connections: ") + std::strerror(errno));
        v_AcceptNotifier->setEnabled(false);
        v_AcceptRetry->start(200);
      }
      return;
    }
    // Over a limit: closed before anything is read or allocated for it.
    const std::string address = peerText(sin).substr(0, peerText(sin).rfind(':'));
    const auto now = RefusalLog::Clock::now();
    // The total limit is checked before tryAdd, so a connection refused for the total never raises
    // its address's count, which only dispose lowers.
    if (v_Connections.size() >= v_Options.limits.maxConnections) {
      ::close(fd);
      v_Refusals.refused("over the limit of " + std::to_string(v_Options.limits.maxConnections) + " connections",
                         now);
      continue;
    }
    if (!v_PerAddress.tryAdd(address, v_Options.limits.maxPerAddress)) {
      ::close(fd);
      v_Refusals.refused("over the limit of " + std::to_string(v_Options.limits.maxPerAddress) +
                             " connections per address",
                         now);
      continue;
    }
    // Answers are small and awaited one by one: send them at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Serials count up from 1 and key v_Connections; the random identifier keys the registry's
    // map.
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
  // The address count is lowered only when the serial was still in v_Connections, so disposing the
  // same connection twice does not lower it twice.
  v_Transfers.connections.erase(connection.session().v_SocketConexaoServidor);
  if (v_Connections.erase(connection.serial())) v_PerAddress.remove(addressOf(connection.session().peer));
  ++v_ClosedSinceTrim;
  // It may be inside one of its own event handlers right now.
  connection.deleteLater();
}

}  // namespace velmar::server

namespace velmar::server {

void ExchangeServer::sweep() {
  const auto now = ServerConnection::Clock::now();
  v_Refusals.flush(now);
  // Takes a snapshot of guarded pointers first: closing a connection can dispose it and erase it
  // from v_Connections during the loop, and a QPointer becomes null once its connection is
  // deleted.
  std::vector<QPointer<ServerConnection>> open;
  open.reserve(v_Connections.size());
  for (const auto& [serial, connection] : v_Connections) open.emplace_back(connection);
  for (const QPointer<ServerConnection>& c : open) {
    if (!c || c->isClosed()) continue;
    // overstayed gives the reason text for a time-out that has passed, or an empty string.
    if (const std::string why = c->overstayed(v_Options.limits, now); !why.empty())
      c->close(why);
    else if (c->waitsForPartial())
      c->retryWaiting(now);
  }
  // The allocator keeps what closed connections freed; give it back once
  // many have gone, or when few are left.
  if (v_ClosedSinceTrim >= 256 || (v_ClosedSinceTrim > 0 && v_Connections.size() < 16)) {
    v_ClosedSinceTrim = 0;
    ::malloc_trim(0);
  }
}

void ExchangeServer::dailyUpkeep() {
  // The purge runs later on a store worker, so the lambda holds its own copy of these settings.
  PartialPurge purge;
  purge.olderThanDays = v_Options.partialExpiryDays;
  // Uploads that still have a connection in the registry are kept, whatever their age.
  for (const auto& [id, connection] : v_Transfers.uploads) purge.keep.insert(id);
  v_Workers.post(
      [purge, log = v_Log](Store& store) -> StoreWorkers::Completion {
        const auto removed = purgePartialUploads(store, purge);
        std::int64_t bytes = 0;
        for (const PartialUpload& p : removed) bytes += p.bytesHeld;
        return [log, count = removed.size(), bytes] {
          if (count > 0)
            log("purged " + std::to_string(count) + " partial uploads idle for more than the expiry (" +
                std::to_string(bytes) + " bytes)");
        };
      },
      [log = v_Log](const std::exception& e) -> StoreWorkers::Completion {
        return [log, what = std::string(e.what())] { log("purging expired partial uploads failed: " + what); };
      });
  v_Workers.post(
      [log = v_Log](Store& store) -> StoreWorkers::Completion {
        const AgingResult r = ageFiles(store, nowDateTime());
        // The line lists the three counts only when at least one of them is nonzero.
        return [log, r] {
          if (r.madeOld || r.purged || r.discarded)
            log("aging: " + std::to_string(r.madeOld) + " deliveries old, " + std::to_string(r.purged) +
                " in purge, " + std::to_string(r.discarded) + " files without data");
        };
      },
      [log = v_Log](const std::exception& e) -> StoreWorkers::Completion {
        return [log, what = std::string(e.what())] { log("aging failed: " + what); };
      });
}

}  // namespace velmar::server
