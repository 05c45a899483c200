#pragma once
// One client connection of the exchange server, driven by the event loop:
// bytes are read as they come and cut into packets, each request is served
// in arrival order (one at a time: while a request waits for the store or a
// delayed answer, the next ones wait in the buffer), and answers are written
// as fast as the client takes them. Reading pauses while too many bytes wait
// to be cut or to be sent, so a client that floods or stops reading cannot
// make the server hold more than a few packets for it.
//
// A header that announces more than 16384 bytes, a packet that does not
// expand, a transaction code outside the table or a socket error closes the
// connection (and only it); each is logged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "wire/packet_records.h"
#include "server/fault_hooks.h"
#include "server/mailbox_transactions.h"
#include "server/packet_cutter.h"
#include "server/session_transactions.h"
#include "server/store_workers.h"
#include "server/transfer_registry.h"

class QSocketNotifier;
class QTimer;

namespace velmar::server {

class ServerConnection;
class StoreWorkers;

// What every connection of a server shares.
struct ServerContext {
  StoreWorkers& workers;
  FaultHooks& faults;
  ServerIdentity identity;
  std::function<void(const std::string& line)> log;
  // Called once when a connection has closed; the server then disposes of it.
  std::function<void(ServerConnection&)> closed;
  TransferRegistry& transfers;
};

// Bytes cut but not yet served, and bytes queued for the client, above
// which the connection stops reading.
inline constexpr std::size_t c_MaxBufferedIn = 4 * (kPacketHeaderSize + kInfoAreaSize);
inline constexpr std::size_t c_MaxBufferedOut = 16 * (kPacketHeaderSize + kInfoAreaSize);

class ServerConnection : public QObject {
 public:
  // Takes ownership of the connected, non-blocking socket `fd`.
  ServerConnection(ServerContext& context, int fd, std::uint64_t serial, std::int32_t identifier,
                   std::string peer);
  ~ServerConnection() override;

  std::uint64_t serial() const { return v_Serial; }
  const Session& session() const { return v_Session; }
  bool isClosed() const { return v_Fd < 0; }
  // Closes now, logging why.
  void close(const std::string& reason);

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
    std::optional<std::uint64_t> cutAfter;  // test fault
    std::uint64_t moved = 0;
    std::chrono::steady_clock::time_point started;
    std::vector<std::uint8_t> buffer;
  };
  // The raw bytes of a stored file leaving on this transfer connection.
  struct RawDownload {
    int fd = -1;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    QPointer<ServerConnection> owner;
    std::optional<std::uint64_t> cutAfter;
    std::uint64_t moved = 0;
    std::chrono::steady_clock::time_point started;
    std::vector<std::uint8_t> buffer;  // only for bytes changed by a test fault
  };

  void onReadable();
  void onWritable();
  void serveBuffered();
  void serve(T_Pacote& packet);
  void answer(std::uint16_t code, const T_RegTransacao& answer, RequestFaultDecision fault);
  void queue(T_Pacote& packet, bool twice);
  void flush();
  std::size_t nextChunk();
  void updateReading();
  void finishBusy();
  // What a store job that threw sends back: "E" 23, with the failure logged.
  std::function<StoreWorkers::Completion(const std::exception&)> storeFailureAnswer(std::uint16_t code,
                                                                                    RequestFaultDecision fault);
  void log(const std::string& text) const;

  // Transmission, reception and their transfers (server_connection_transfers.cpp).
  bool serveFileTransaction(std::uint16_t code, RequestFaultDecision fault);
  void serveTransmission(std::uint16_t code, RequestFaultDecision fault);
  void serveReception(std::uint16_t code, RequestFaultDecision fault);
  void serveTransferStart(std::uint16_t code, RequestFaultDecision fault);
  void sendControl(std::uint16_t code, char tipoReg, std::span<const std::uint8_t> payload);
  void startUpload(int fd, std::int64_t offset, std::int64_t size, std::int64_t partialId, ServerConnection& owner);
  void startDownload(int fd, std::int64_t offset, std::int64_t size, ServerConnection& owner);
  void readUpload();
  void finishUpload();
  void writeDownload();
  void finishDownload();
  void discardIncoming();
  // Bytes the transfer rate fault lets move now (at most `want`); 0 arms
  // the timer that resumes the transfer.
  std::size_t rateAllowance(std::chrono::steady_clock::time_point started, std::uint64_t moved, std::size_t want);
  void resumeRaw();
  void endTransfers();

  ServerContext& v_Context;
  int v_Fd;
  std::uint64_t v_Serial;
  Session v_Session;
  QSocketNotifier* v_ReadNotifier;
  QSocketNotifier* v_WriteNotifier;
  QTimer* v_PauseTimer;  // between chunks of shaped writes

  QTimer* v_RawTimer;    // resumes a transfer slowed by the rate fault
  bool v_IdentifiedAsTransfer = false;
  bool v_ReservedForTransfer = false;  // a transfer is being opened for it
  std::unique_ptr<RawUpload> v_Upload;
  std::unique_ptr<RawDownload> v_Download;

  PacketCutter v_Cutter;
  bool v_Busy = false;  // a request is being served
  T_Pacote v_Packet;         // the request being cut and expanded
  T_RegTransacao v_Request;  // its transaction record
  T_Pacote v_AnswerPacket;
  std::optional<QueryCursor> v_QueryCursor;  // where the inbox query in progress continues

  std::vector<std::uint8_t> v_Out;
  std::size_t v_OutStart = 0;
  std::uint64_t v_Written = 0;
  std::size_t v_ChunkLeft = 0;    // shaped writes: bytes left in the current chunk
  std::size_t v_ChunkIndex = 0;   // shaped writes: position in the chunk sizes
};

}  // namespace velmar::server
