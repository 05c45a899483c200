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

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "engine/packet_records.h"
#include "server/fault_hooks.h"
#include "server/mailbox_transactions.h"
#include "server/packet_cutter.h"
#include "server/session_transactions.h"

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

 private:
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
  void log(const std::string& text) const;

  ServerContext& v_Context;
  int v_Fd;
  std::uint64_t v_Serial;
  Session v_Session;
  QSocketNotifier* v_ReadNotifier;
  QSocketNotifier* v_WriteNotifier;
  QTimer* v_PauseTimer;  // between chunks of shaped writes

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
