/*
 * Serves one client socket on the event loop. Readable bytes go into v_Cutter, which cuts them
 * into packets. Each packet is checked, expanded and copied into v_Request, then passed through
 * the link to dispatch. dispatch answers at once or hands a job to the store workers. While a job
 * runs, v_Busy stops further packets from being served until deliver answers. Answers are encoded
 * by wireBytes and sent through the link. Reading pauses whenever buffered input or unsent output
 * reaches its limit.
 */
#include "server/server_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>

#include "wire/packet_wire.h"
#include "wire/transaction_table.h"
#include "server/store_workers.h"

namespace velmar::server {

ServerConnection::ServerConnection(ServerContext& context, int fd, std::uint64_t serial, std::int32_t identifier,
                                   std::string peer)
    : v_Context(context),
      v_Fd(fd),
      v_Serial(serial),
      v_ReadNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      v_WriteNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this)) {
  // The socket is wrapped in a SocketLink, and the context's wrapLink may replace it with a
  // wrapper around it. The write notifier stays off until a send meets EAGAIN.
  v_Session.v_SocketConexaoServidor = identifier;
  v_Session.peer = std::move(peer);
  LinkOwner& owner = *this;
  v_Link = std::make_unique<SocketLink>(fd, owner);
  if (v_Context.wrapLink) v_Link = v_Context.wrapLink(std::move(v_Link), owner);
  v_WriteNotifier->setEnabled(false);
  QObject::connect(v_ReadNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
  QObject::connect(v_WriteNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
}

// A connection that was never closed still has its transfers ended and its fd released here, but
// it is neither logged nor reported to the context.
ServerConnection::~ServerConnection() {
  endTransfers();
  if (v_Fd >= 0) {
    v_ReadNotifier->setEnabled(false);
    v_WriteNotifier->setEnabled(false);
    ::close(v_Fd);
  }
}

void ServerConnection::log(const std::string& text) const {
  v_Context.log("#" + std::to_string(v_Serial) + " " + v_Session.peer + ": " + text);
}

// v_Fd is set to -1 before the context is told, so a second close, and every later read, write or
// answer, returns early.
void ServerConnection::close(const std::string& reason) {
  if (v_Fd < 0) return;
  log("closed: " + reason);
  v_ReadNotifier->setEnabled(false);
  v_WriteNotifier->setEnabled(false);
  endTransfers();
  ::close(v_Fd);
  v_Fd = -1;
  v_Context.closed(*this);
}

void ServerConnection::onReadable() {
  if (v_Fd < 0) return;
  if (v_Upload) {
    readUpload();
    return;
  }
  if (v_Download) {
    discardIncoming();
    return;
  }
  std::uint8_t buffer[kInfoAreaSize];
  // Room is what is left under c_MaxBufferedIn, capped by the stack buffer. If 10 bytes are free
  // it reads 10; if the cutter already holds the limit, it reads nothing.
  const std::size_t room = std::min(sizeof buffer, c_MaxBufferedIn - std::min(c_MaxBufferedIn, v_Cutter.buffered()));
  if (room == 0) {
    updateReading();
    return;
  }
  const LinkIo got = v_Link->receive({buffer, room});
  // The receive may have led to close, so the fd is checked again before got is used.
  if (v_Fd < 0) return;
  if (got.bytes == 0) {
    close(v_Cutter.buffered() ? "by the client, in the middle of a packet" : "by the client");
    return;
  }
  if (got.bytes < 0) {
    if (got.error == EAGAIN || got.error == EWOULDBLOCK || got.error == EINTR) return;
    close(std::string("reading failed: ") + std::strerror(got.error));
    return;
  }
  touch();
  v_Cutter.append({buffer, static_cast<std::size_t>(got.bytes)});
  serveBuffered();
  updateReading();
}

void ServerConnection::serveBuffered() {
  // Packets are served one at a time. A packet taken while the connection is busy or held would
  // overwrite v_Request, so the loop stops.
  while (!v_Busy && !v_Held && v_Fd >= 0) {
    switch (v_Cutter.next(v_Packet)) {
      case PacketCutter::Result::NeedMore:
        return;
      case PacketCutter::Result::Oversized:
        close("a packet header announces more than " + std::to_string(kInfoAreaSize) + " bytes");
        return;
      case PacketCutter::Result::Packet:
        serve(v_Packet);
        break;
    }
  }
}

void ServerConnection::serve(T_Pacote& packet) {
  const std::uint16_t code = packet.v_CodTransacao;
  const auto info = infoTransacao(code);
  if (!info) {
    close("invalid transaction code " + std::to_string(code));
    return;
  }
  std::string codecError;
  if (!expandReceivedPacket(packet, clientSendsCompressed(code),
                            [&](const std::string& line) { codecError = line; })) {
    close("a packet of " + transactionName(code) + " does not expand" + (codecError.empty() ? "" : ": " + codecError));
    return;
  }
  v_Request.v_TipoReg = packet.v_TipoReg;
  v_Request.v_TamInfo = packet.v_TamInfo;
  // The bytes past v_TamInfo are zeroed, so no tail of an earlier, longer request stays in
  // v_Request.
  std::memcpy(v_Request.v_Informacao.data(), packet.v_InfoPacote.data(), packet.v_TamInfo);
  std::fill(v_Request.v_Informacao.begin() + packet.v_TamInfo, v_Request.v_Informacao.end(), 0);
  // A code of the transaction table: one of the enumerators.
  const auto transaction = static_cast<TransactionCode>(code);
  v_Link->request(code, [this, transaction, needsLogon = info->v_PrecisaLogon] { dispatch(transaction, needsLogon); });
}

// The logon rule comes from the handler row if one serves the code, and otherwise from the
// transaction table. An unserved code therefore answers NotLoggedOn before InvalidTransaction when
// no one is logged on.
void ServerConnection::dispatch(TransactionCode transaction, bool needsLogonWhenNotServed) {
  const std::uint16_t code = wireCode(transaction);
  const auto all = handlers();
  const auto row =
      std::find_if(all.begin(), all.end(), [&](const TransactionHandler& h) { return h.code == transaction; });
  const bool served = row != all.end();
  if ((served ? row->needsLogon : needsLogonWhenNotServed) && !v_Session.logon) {
    answer(code, errorAnswer(ErrorCode::NotLoggedOn));
    return;
  }
  if (!served) {
    log("transaction " + transactionName(code) + " is not served");
    answer(code, errorAnswer(ErrorCode::InvalidTransaction));
    return;
  }
  if (const auto* now = std::get_if<OnEventLoop>(&row->handler)) {
    answer(code, (this->*now->answer)(transaction));
    return;
  }
  Prepared prepared = (this->*std::get<OnStoreWorker>(row->handler).prepare)(transaction);
  if (auto* job = std::get_if<StoreJob>(&prepared))
    runOnStore(code, std::move(*job));
  else
    answer(code, std::get<T_RegTransacao>(prepared));
}

// v_Busy stays set from here until deliver answers. A job with schedule is first deferred: its
// callback re-enters this method with schedule cleared and workers fixed, so the second pass posts
// the job. If the connection closed or was destroyed in the meantime, only settled runs.
void ServerConnection::runOnStore(std::uint16_t code, StoreJob job) {
  QPointer<ServerConnection> self(this);
  v_Busy = true;
  StoreWorkers& workers = job.workers ? *job.workers : v_Context.workers;
  if (job.schedule) {
    auto schedule = std::move(job.schedule);
    job.schedule = nullptr;
    schedule([self, &workers, code, job = std::move(job)]() mutable {
      if (!self || self->isClosed()) {
        if (job.settled) job.settled();
        return;
      }
      job.workers = &workers;
      self->runOnStore(code, std::move(job));
    });
    return;
  }
  // run gets the store and returns a finisher. The completion calls settled first, then applies
  // the finisher to the connection only if the QPointer still points to it.
  workers.post(
      [self, code, run = std::move(job.run), settled = job.settled](Store& store) -> StoreWorkers::Completion {
        return [self, code, finish = run(store), settled] {
          if (settled) settled();
          if (self) self->deliver(code, finish(*self));
        };
      },
      [self, code, settled = job.settled](const std::exception& e) -> StoreWorkers::Completion {
        // The message is copied into a string because the exception reference does not outlive
        // this handler, and the completion runs later.
        return [self, code, settled, what = std::string(e.what())] {
          if (settled) settled();
          if (self)
            self->deliver(code, {errorAnswer(ErrorCode::SystemProblem),
                                 "the store failed serving " + transactionName(code) + ": " + what, {}});
        };
      });
}

void ServerConnection::deliver(std::uint16_t code, const Reply& reply) {
  if (!reply.logText.empty()) log(reply.logText);
  // Waiting leaves v_Busy set, so no other packet is served. The request stays in v_Request until
  // retryWaiting dispatches it again, at the latest after 20 s.
  if (reply.waitForPartial) {
    v_WaitingForPartial = reply.waitForPartial;
    v_WaitUntil = Clock::now() + std::chrono::seconds(20);
    return;
  }
  answer(code, reply.answer);
  if (reply.then) reply.then();
  finishBusy();
}

void ServerConnection::finishBusy() {
  if (v_Busy) {
    v_Busy = false;
    serveBuffered();
    updateReading();
  }
}

void ServerConnection::holdRequests() { v_Held = true; }

void ServerConnection::releaseRequests() {
  if (v_Held) {
    v_Held = false;
    serveBuffered();
    updateReading();
  }
}

std::vector<std::uint8_t> ServerConnection::wireBytes(T_Pacote& packet) const {
  std::vector<std::uint8_t> bytes;
  std::string codecError;
  if (!appendPacketToWire(packet, serverSendsCompressed(packet.v_CodTransacao), bytes,
                          [&](const std::string& line) { codecError = line; }))
    log("an answer of " + transactionName(packet.v_CodTransacao) + " could not be compressed: " + codecError);
  return bytes;
}

void ServerConnection::answer(std::uint16_t code, const T_RegTransacao& answer) {
  if (v_Fd < 0) return;
  v_AnswerPacket.v_CodTransacao = code;
  v_AnswerPacket.v_TipoReg = answer.v_TipoReg;
  v_AnswerPacket.v_Filler = 0;
  v_AnswerPacket.v_TamInfo = answer.v_TamInfo;
  v_AnswerPacket.v_TamElemento = 0;
  std::memcpy(v_AnswerPacket.v_InfoPacote.data(), answer.v_Informacao.data(), answer.v_TamInfo);
  v_Link->answer(code, wireBytes(v_AnswerPacket));
}

void ServerConnection::queue(std::span<const std::uint8_t> bytes) {
  if (v_Fd < 0) return;
  // The sent prefix is dropped only once it is at least half the buffer. With size 100 and
  // v_OutStart 60, the first 60 bytes are erased and v_OutStart returns to 0.
  if (v_OutStart > 0 && v_OutStart >= v_Out.size() / 2) {
    v_Out.erase(v_Out.begin(), v_Out.begin() + static_cast<std::ptrdiff_t>(v_OutStart));
    v_OutStart = 0;
  }
  v_Out.insert(v_Out.end(), bytes.begin(), bytes.end());
  flush();
}

void ServerConnection::flush() {
  while (v_Fd >= 0 && v_OutStart < v_Out.size()) {
    const LinkIo sent = v_Link->send(std::span(v_Out).subspan(v_OutStart));
    if (v_Fd < 0) return;
    // A paused link leaves the rest queued and the write notifier unchanged.
    if (sent.paused) break;
    if (sent.bytes < 0) {
      if (sent.error == EINTR) continue;
      if (sent.error == EAGAIN || sent.error == EWOULDBLOCK) {
        v_WriteNotifier->setEnabled(true);
        updateReading();
        return;
      }
      close(std::string("writing failed: ") + std::strerror(sent.error));
      return;
    }
    v_OutStart += static_cast<std::size_t>(sent.bytes);
  }
  if (v_Fd < 0) return;
  if (v_OutStart == v_Out.size()) {
    v_Out.clear();
    // A burst of answers leaves no large buffer behind.
    if (v_Out.capacity() > c_MaxBufferedOut) v_Out.shrink_to_fit();
    v_OutStart = 0;
    v_WriteNotifier->setEnabled(false);
  }
  updateReading();
}

void ServerConnection::onWritable() {
  // The notifier is turned off first, so it fires again only if flush meets EAGAIN once more.
  v_WriteNotifier->setEnabled(false);
  if (v_Download) {
    writeDownload();
    return;
  }
  flush();
}

void ServerConnection::updateReading() {
  // A transfer connection's reading follows its transfer.
  if (v_Fd < 0 || v_Upload || v_Download) return;
  // This is backpressure: a client that floods input or does not read its answers stops being read
  // until the buffers drain.
  v_ReadNotifier->setEnabled(v_Cutter.buffered() < c_MaxBufferedIn &&
                             v_Out.size() - v_OutStart < c_MaxBufferedOut);
}

}  // namespace velmar::server

namespace velmar::server {

std::string ServerConnection::overstayed(const ConnectionLimits& limits, Clock::time_point now) const {
  // Formats the limit with one decimal: 1500 ms gives "1.5 s", 20000 ms gives "20 s", 1050 ms
  // gives "1.0 s".
  const auto seconds = [](std::chrono::milliseconds t) {
    return std::to_string(t.count() / 1000) + (t.count() % 1000 ? "." + std::to_string(t.count() % 1000 / 100) : "") +
           " s";
  };
  if (v_Fd < 0) return {};
  // Transfer connections, and ones identified as a transfer but not reserved, are judged only by
  // the transfer timeout since their last activity.
  if (v_Upload || v_Download || (v_IdentifiedAsTransfer && !v_ReservedForTransfer)) {
    if (now - v_LastActivity > limits.transferTimeout)
      return "no bytes moved on the transfer connection for " + seconds(limits.transferTimeout);
    return {};
  }
  // A request in service (a logon waiting for its turn) is answered first.
  if (v_Busy || v_ReservedForTransfer) return {};
  // Before logon the limit counts from v_LogonWindowStart; after logon it counts from the last
  // activity.
  if (!v_Session.logon) {
    if (now - v_LogonWindowStart > limits.logonTimeout) return "not logged on within " + seconds(limits.logonTimeout);
    return {};
  }
  if (now - v_LastActivity > limits.idleTimeout) return "idle for " + seconds(limits.idleTimeout);
  return {};
}

// Waiting ends when no other open connection's session is transmitting the same partialId, or when
// v_WaitUntil passes. v_GaveUpWaiting is true only when the wait ended by timeout.
void ServerConnection::retryWaiting(Clock::time_point now) {
  if (!v_WaitingForPartial || v_Fd < 0) return;
  const std::int64_t partialId = *v_WaitingForPartial;
  bool held = false;
  for (const auto& [id, other] : v_Context.transfers.connections)
    if (other != this && !other->isClosed() && other->v_Session.transmission &&
        other->v_Session.transmission->partialId == partialId)
      held = true;
  if (held && now < v_WaitUntil) return;
  v_WaitingForPartial.reset();
  v_GaveUpWaiting = held;
  // The request is still the one that waited: serve it again.
  v_Busy = false;
  dispatch(TransactionCode::Transmissao, true);
  // If dispatch started no store job, the request was answered at once, so serving buffered
  // packets resumes here.
  if (!v_Busy) {
    serveBuffered();
    updateReading();
  }
}

}  // namespace velmar::server
