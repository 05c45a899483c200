#pragma once
// One client connection of the exchange server, driven by the event loop:
// bytes are read as they come and cut into packets, each request is served
// in arrival order (one at a time: while a request waits for the store or a
// delayed answer, the next ones wait in the buffer), and answers are written
// as fast as the client takes them. Reading pauses while too many bytes wait
// to be cut or to be sent, so a client that floods or stops reading cannot
// make the server hold more than a few packets for it.
//
// Each request is served by its row of the handler table (handlers()); the
// "post a store job, answer, serve the next request" sequence of the
// handlers whose work runs on a store worker is runOnStore's. Everything
// that reaches the client or comes from it goes through the connection's
// link (client_link.h), which the test faults wrap.
//
// A header that announces more than 16384 bytes, a packet that does not
// expand, a transaction code outside the table or a socket error closes the
// connection (and only it); each is logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>

#include "wire/packet_records.h"
#include "wire/transaction_codes.h"
#include "server/client_link.h"
#include "server/mailbox_transactions.h"
#include "server/packet_cutter.h"
#include "server/session_transactions.h"
#include "server/store_workers.h"
#include "server/transfer_registry.h"

class QSocketNotifier;

namespace velmar::server {

class ServerConnection;
class StoreWorkers;

// What every connection of a server shares.
struct ServerContext {
  StoreWorkers& workers;
  ServerIdentity identity;
  std::function<void(const std::string& line)> log;
  // Called once when a connection has closed; the server then disposes of it.
  std::function<void(ServerConnection&)> closed;
  TransferRegistry& transfers;
  // When set, wraps each connection's link to its client (the test faults).
  std::function<std::unique_ptr<ClientLink>(std::unique_ptr<ClientLink>, LinkOwner&)> wrapLink;
};

// Bytes cut but not yet served, and bytes queued for the client, above
// which the connection stops reading.
inline constexpr std::size_t c_MaxBufferedIn = 4 * (kPacketHeaderSize + kInfoAreaSize);
inline constexpr std::size_t c_MaxBufferedOut = 16 * (kPacketHeaderSize + kInfoAreaSize);

class ServerConnection : public QObject, private LinkOwner {
 public:
  // What the event loop makes of a store job's result: the answer, a line
  // for the log (before the answer, unless empty) and what follows the
  // answer (a transfer starting).
  struct Reply {
    T_RegTransacao answer;
    std::string logText;
    std::function<void()> then;
  };
  // Run on the event loop with the connection that posted the job, while it
  // is open: updates its session and gives the reply.
  using Finish = std::function<Reply(ServerConnection&)>;
  struct StoreJob {
    std::function<Finish(Store&)> run;
    // On the event loop once the job has ended, however it ended, even when
    // the connection has closed meanwhile.
    std::function<void()> settled;
  };
  // A handler on the event loop answers at once. One whose work runs on a
  // store worker prepares it on the event loop and gives the job, or an
  // answer at once when it refuses the request before any store work.
  using Prepared = std::variant<T_RegTransacao, StoreJob>;
  struct OnEventLoop {
    T_RegTransacao (ServerConnection::*answer)(TransactionCode code);
  };
  struct OnStoreWorker {
    Prepared (ServerConnection::*prepare)(TransactionCode code);
  };
  // The server's transactions: each code it serves, whether it needs a
  // logged-on session (refused with 128 before) and its handler. Any other
  // code of the transaction table is answered 3 (128 before a logon when
  // the table says it needs one).
  struct TransactionHandler {
    TransactionCode code;
    bool needsLogon;
    std::variant<OnEventLoop, OnStoreWorker> handler;

    bool onStoreWorker() const { return std::holds_alternative<OnStoreWorker>(handler); }
  };
  static std::span<const TransactionHandler> handlers();

  // Takes ownership of the connected, non-blocking socket `fd`.
  ServerConnection(ServerContext& context, int fd, std::uint64_t serial, std::int32_t identifier,
                   std::string peer);
  ~ServerConnection() override;

  std::uint64_t serial() const { return v_Serial; }
  const Session& session() const { return v_Session; }
  bool isClosed() const { return v_Fd < 0; }
  // Closes now, logging why.
  void close(const std::string& reason) override;

  // A transfer connection is one identified with 2083 and never logged on.
  // It carries the raw bytes of one upload or download at a time, for a
  // control connection of the same address.
  bool canCarryTransferFor(const ServerConnection& control) const;

 private:
  // The raw bytes of an upload arriving on this transfer connection.
  struct RawUpload {
    int fd = -1;                 // the partial file
    std::int64_t offset = 0;     // bytes it holds
    std::int64_t size = 0;       // bytes announced
    std::int64_t partialId = 0;
    std::optional<UploadSums> sums;  // set when the bytes were seen from the start
    QPointer<ServerConnection> owner;
    std::vector<std::uint8_t> buffer;
  };
  // The raw bytes of a stored file leaving on this transfer connection.
  struct RawDownload {
    int fd = -1;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    QPointer<ServerConnection> owner;
    std::uint64_t moved = 0;
  };

  // LinkOwner
  void log(const std::string& text) const override;
  void answer(std::uint16_t code, const T_RegTransacao& answer) override;
  void queue(std::span<const std::uint8_t> bytes) override;
  void holdRequests() override;
  void releaseRequests() override;
  void resumeWriting() override { flush(); }
  void resumeTransfer() override;

  void onReadable();
  void onWritable();
  void serveBuffered();
  void serve(T_Pacote& packet);
  void dispatch(TransactionCode code, bool needsLogonWhenNotServed);
  // Posts the job; its reply is logged and answered, and the next request
  // served, on the event loop.
  void runOnStore(std::uint16_t code, StoreJob job);
  void deliver(std::uint16_t code, const Reply& reply);
  // The wire bytes of a packet the server sends.
  std::vector<std::uint8_t> wireBytes(T_Pacote& packet) const;
  void flush();
  void updateReading();
  void finishBusy();

  // The handlers (server_connection_handlers.cpp).
  T_RegTransacao identify(TransactionCode code);
  Prepared logOn(TransactionCode code);
  Prepared changePassword(TransactionCode code);
  Prepared listFiles(TransactionCode code);
  Prepared pollFiles(TransactionCode code);
  Prepared linkFile(TransactionCode code);
  Prepared changeFileState(TransactionCode code);  // 2036, 2037, 2108, 2134, 2109
  Prepared listPermissions(TransactionCode code);
  Prepared listGroups(TransactionCode code);
  Prepared listMembers(TransactionCode code);
  // Transmission, reception and their transfers (server_connection_transfers.cpp).
  Prepared transmit(TransactionCode code);
  Prepared receive(TransactionCode code);
  Prepared startTransfer(TransactionCode code);
  void sendControl(TransactionCode code, char tipoReg, std::span<const std::uint8_t> payload);
  void startUpload(int fd, std::int64_t offset, std::int64_t size, std::int64_t partialId, ServerConnection& owner);
  void startDownload(int fd, std::int64_t offset, std::int64_t size, ServerConnection& owner);
  void readUpload();
  void finishUpload();
  void writeDownload();
  void finishDownload();
  void discardIncoming();
  void endTransfers();

  ServerContext& v_Context;
  int v_Fd;
  std::uint64_t v_Serial;
  Session v_Session;
  QSocketNotifier* v_ReadNotifier;
  QSocketNotifier* v_WriteNotifier;
  std::unique_ptr<ClientLink> v_Link;

  bool v_IdentifiedAsTransfer = false;
  bool v_ReservedForTransfer = false;  // a transfer is being opened for it
  std::unique_ptr<RawUpload> v_Upload;
  std::unique_ptr<RawDownload> v_Download;

  PacketCutter v_Cutter;
  bool v_Busy = false;  // a request is being served
  bool v_Held = false;  // the link holds the requests after it
  T_Pacote v_Packet;         // the request being cut and expanded
  T_RegTransacao v_Request;  // its transaction record
  T_Pacote v_AnswerPacket;
  std::optional<QueryCursor> v_QueryCursor;  // where the inbox query in progress continues

  std::vector<std::uint8_t> v_Out;
  std::size_t v_OutStart = 0;
};

}  // namespace velmar::server
