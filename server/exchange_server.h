#pragma once
// The exchange server's listening side: accepts connections on one TCP
// address and port, gives each a random identifier that no other live
// connection has, and owns the connections until they close. Runs on the
// thread's Qt event loop.

#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/connection_limits.h"
#include "server/fault_hooks.h"
#include "server/logon_queue.h"
#include "server/logon_throttle.h"
#include "server/server_connection.h"
#include "server/store_workers.h"
#include "server/transfer_registry.h"

class QSocketNotifier;
class QTimer;

namespace velmar::server {

struct ServeOptions {
  std::string address = "127.0.0.1";  // IPv4 address to listen on
  std::uint16_t port = 50000;          // 0 = any free port
  FaultHooks faults;
  int storeThreads = 2;
  int logonThreads = 2;  // password checks, apart from the store workers
  ConnectionLimits limits;
  ThrottleSettings throttle;
  // Bytes a transmission must leave free in the data directory.
  std::int64_t spaceReserve = std::int64_t{256} << 20;
  // Partial uploads idle for longer are purged (at start and once a day).
  double partialExpiryDays = 7;
};

// Parses "ADDRESS:PORT" or "PORT" into `options`. Throws std::invalid_argument.
void parseListenAddress(const std::string& text, ServeOptions& options);

class ExchangeServer {
 public:
  using Log = std::function<void(const std::string& line)>;

  // Opens the store and listens. Throws StoreError or std::system_error.
  ExchangeServer(const std::filesystem::path& dataDir, ServeOptions options, Log log);
  ~ExchangeServer();
  ExchangeServer(const ExchangeServer&) = delete;
  ExchangeServer& operator=(const ExchangeServer&) = delete;

  std::uint16_t port() const { return v_Port; }
  std::size_t connectionCount() const { return v_Connections.size(); }

 private:
  void acceptPending();
  std::int32_t newIdentifier();
  void dispose(ServerConnection& connection);
  // Closes the connections the time-outs end, serves transmissions that
  // waited, and returns freed memory to the system.
  void sweep();
  // At start and once a day: partial uploads past their expiry go, and files
  // age into the old area, purge and discarded data (file_aging.h).
  void dailyUpkeep();

  ServeOptions v_Options;
  Log v_Log;
  StoreWorkers v_Workers;
  StoreWorkers v_LogonWorkers;
  LogonQueue v_LogonQueue;
  LogonThrottle v_Throttle;
  TransferRegistry v_Transfers;
  ServerContext v_Context;
  int v_Listener = -1;
  std::uint16_t v_Port = 0;
  std::unique_ptr<QSocketNotifier> v_AcceptNotifier;
  std::unique_ptr<QTimer> v_AcceptRetry;  // after running out of descriptors
  std::uint64_t v_NextSerial = 1;
  std::map<std::uint64_t, ServerConnection*> v_Connections;  // owned; closed ones are handed to deleteLater
  AddressCounts v_PerAddress;
  RefusalLog v_Refusals;
  std::unique_ptr<QTimer> v_Sweep;
  std::unique_ptr<QTimer> v_DailyUpkeep;
  std::size_t v_ClosedSinceTrim = 0;
};

}  // namespace velmar::server
