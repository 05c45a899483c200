#include "server/server_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "wire/packet_wire.h"
#include "wire/transaction_table.h"
#include "server/file_transactions.h"
#include "server/store_workers.h"

namespace velmar::server {

namespace {

std::string transactionName(int code) {
  const auto info = infoTransacao(code);
  return std::to_string(code) + (info ? " (" + std::string(info->v_NomeTransacao) + ")" : std::string());
}

}  // namespace

ServerConnection::ServerConnection(ServerContext& context, int fd, std::uint64_t serial, std::int32_t identifier,
                                   std::string peer)
    : v_Context(context),
      v_Fd(fd),
      v_Serial(serial),
      v_ReadNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      v_WriteNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this)),
      v_PauseTimer(new QTimer(this)),
      v_RawTimer(new QTimer(this)) {
  v_Session.v_SocketConexaoServidor = identifier;
  v_Session.peer = std::move(peer);
  v_WriteNotifier->setEnabled(false);
  v_PauseTimer->setSingleShot(true);
  QObject::connect(v_ReadNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
  QObject::connect(v_WriteNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
  QObject::connect(v_PauseTimer, &QTimer::timeout, this, [this] { flush(); });
  v_RawTimer->setSingleShot(true);
  QObject::connect(v_RawTimer, &QTimer::timeout, this, [this] { resumeRaw(); });
}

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

void ServerConnection::close(const std::string& reason) {
  if (v_Fd < 0) return;
  log("closed: " + reason);
  v_ReadNotifier->setEnabled(false);
  v_WriteNotifier->setEnabled(false);
  v_PauseTimer->stop();
  v_RawTimer->stop();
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
  const std::size_t room = std::min(sizeof buffer, c_MaxBufferedIn - std::min(c_MaxBufferedIn, v_Cutter.buffered()));
  if (room == 0) {
    updateReading();
    return;
  }
  const ssize_t n = ::recv(v_Fd, buffer, room, 0);
  if (n == 0) {
    close(v_Cutter.buffered() ? "by the client, in the middle of a packet" : "by the client");
    return;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    close(std::string("reading failed: ") + std::strerror(errno));
    return;
  }
  v_Cutter.append({buffer, static_cast<std::size_t>(n)});
  serveBuffered();
  updateReading();
}

void ServerConnection::serveBuffered() {
  while (!v_Busy && v_Fd >= 0) {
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
  std::memcpy(v_Request.v_Informacao.data(), packet.v_InfoPacote.data(), packet.v_TamInfo);
  std::fill(v_Request.v_Informacao.begin() + packet.v_TamInfo, v_Request.v_Informacao.end(), 0);

  const RequestFaultDecision fault = v_Context.faults.onRequest(code);
  switch (fault.fault) {
    case RequestFault::Close:
      close("test fault at " + transactionName(code));
      return;
    case RequestFault::Withhold:
      log("test fault: no answer to " + transactionName(code));
      return;
    case RequestFault::Error:
      log("test fault: error " + std::to_string(fault.value) + " for " + transactionName(code));
      answer(code, errorAnswer(static_cast<ErrorCode>(fault.value)), {});
      return;
    case RequestFault::Oversized:
    case RequestFault::Corrupt: {
      log(std::string("test fault: ") + (fault.fault == RequestFault::Oversized ? "oversized" : "corrupt") +
          " answer to " + transactionName(code));
      // Not a compressed stream of any known method, so it cannot expand.
      static constexpr std::string_view c_Garbage = "not a compressed stream";
      const bool oversized = fault.fault == RequestFault::Oversized;
      const std::uint16_t size = oversized ? kInfoAreaSize + 1 : c_Garbage.size();
      const std::uint8_t header[kPacketHeaderSize] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                                      c_TipoRegPedido, 0, static_cast<std::uint8_t>(size),
                                                      static_cast<std::uint8_t>(size >> 8), 0, 0};
      v_Out.insert(v_Out.end(), header, header + kPacketHeaderSize);
      if (!oversized) v_Out.insert(v_Out.end(), c_Garbage.begin(), c_Garbage.end());
      flush();
      return;
    }
    default:
      break;
  }

  if (info->v_PrecisaLogon && !v_Session.logon) {
    answer(code, errorAnswer(ErrorCode::NotLoggedOn), fault);
    return;
  }

  QPointer<ServerConnection> self(this);
  const auto onStoreFailure = storeFailureAnswer(code, fault);

  switch (code) {
    case wireCode(TransactionCode::IdentificaMaquina):
    case wireCode(TransactionCode::InicializaConexaoSecundaria): {
      const auto refused = checkRequest(v_Request, wireSize<T_InfoMaquina>);
      if (code == wireCode(TransactionCode::InicializaConexaoSecundaria) && !refused && !v_Session.logon)
        v_IdentifiedAsTransfer = true;
      answer(code, refused.value_or(identificationAnswer(v_Request, v_Session, v_Context.identity)), fault);
      return;
    }
    case wireCode(TransactionCode::LogonUsuario):
      v_Busy = true;
      v_Context.workers.post(
          [self, code, fault, request = v_Request](Store& store) -> StoreWorkers::Completion {
            LogonOutcome outcome = serveLogon(store, request);
            // A logon carrying the restart code of a transfer in progress
            // continues it in this session.
            std::string restartCode;
            std::optional<CurrentTransmission> resumed;
            if (outcome.profile) {
              restartCode = payloadAs<T_RegLogon>(request).v_CodRestart;
              if (!restartCode.empty()) resumed = transmissionForRestart(store, *outcome.profile, restartCode);
            }
            return [self, code, fault, outcome = std::move(outcome), restartCode, resumed] {
              if (!self) return;
              // A failed logon ends the session that was open before it.
              self->v_Session.logon = outcome.profile;
              self->v_Session.transmission = resumed;
              self->v_Session.reception.reset();
              const auto& receptions = self->v_Context.transfers.receptions;
              if (const auto it = receptions.find(restartCode);
                  outcome.profile && !restartCode.empty() && it != receptions.end() &&
                  it->second.userId == outcome.profile->user.id)
                self->v_Session.reception = it->second.reception;
              self->log(outcome.logText);
              self->answer(code, outcome.answer, fault);
              self->finishBusy();
            };
          },
          onStoreFailure);
      return;
    case wireCode(TransactionCode::AlteraSenha):
      v_Busy = true;
      v_Context.workers.post(
          [self, code, fault, request = v_Request, profile = *v_Session.logon](Store& store) -> StoreWorkers::Completion {
            PasswordChangeOutcome outcome = servePasswordChange(store, profile, request);
            return [self, code, fault, outcome = std::move(outcome)] {
              if (!self) return;
              self->log(outcome.logText);
              self->answer(code, outcome.answer, fault);
              self->finishBusy();
            };
          },
          onStoreFailure);
      return;
    case wireCode(TransactionCode::ListaArquivos):
      v_Busy = true;
      v_Context.workers.post(
          [self, code, fault, request = v_Request, profile = *v_Session.logon,
           cursor = v_QueryCursor](Store& store) -> StoreWorkers::Completion {
            QueryOutcome outcome = serveQuery(store, profile, request, cursor);
            return [self, code, fault, outcome = std::move(outcome)] {
              if (!self) return;
              self->v_QueryCursor = outcome.cursor;
              self->answer(code, outcome.answer, fault);
              self->finishBusy();
            };
          },
          onStoreFailure);
      return;
    case wireCode(TransactionCode::PerguntaArquivosDisponiveis):
    case wireCode(TransactionCode::TrLinkArquivo): {
      // Answers that only the store gives, built on a store worker.
      T_RegTransacao (*const serveIt)(Store&, const LogonProfile&, const T_RegTransacao&) =
          code == wireCode(TransactionCode::TrLinkArquivo) ? &serveLink : &servePoll;
      v_Busy = true;
      v_Context.workers.post(
          [self, code, fault, serveIt, request = v_Request,
           profile = *v_Session.logon](Store& store) -> StoreWorkers::Completion {
            return [self, code, fault, answer = serveIt(store, profile, request)] {
              if (!self) return;
              self->answer(code, answer, fault);
              self->finishBusy();
            };
          },
          onStoreFailure);
      return;
    }
    default:
      if (serveFileTransaction(code, fault)) return;
      log("transaction " + transactionName(code) + " is not served");
      answer(code, errorAnswer(ErrorCode::InvalidTransaction), fault);
      return;
  }
}

std::function<StoreWorkers::Completion(const std::exception&)> ServerConnection::storeFailureAnswer(
    std::uint16_t code, RequestFaultDecision fault) {
  QPointer<ServerConnection> self(this);
  return [self, code, fault](const std::exception& e) -> StoreWorkers::Completion {
    return [self, code, fault, what = std::string(e.what())] {
      if (!self) return;
      self->log("the store failed serving " + transactionName(code) + ": " + what);
      self->answer(code, errorAnswer(ErrorCode::SystemProblem), fault);
      self->finishBusy();
    };
  };
}

void ServerConnection::finishBusy() {
  if (v_Busy) {
    v_Busy = false;
    serveBuffered();
    updateReading();
  }
}

void ServerConnection::answer(std::uint16_t code, const T_RegTransacao& answer, RequestFaultDecision fault) {
  if (v_Fd < 0) return;
  v_AnswerPacket.v_CodTransacao = code;
  v_AnswerPacket.v_TipoReg = answer.v_TipoReg;
  v_AnswerPacket.v_Filler = 0;
  v_AnswerPacket.v_TamInfo = answer.v_TamInfo;
  v_AnswerPacket.v_TamElemento = 0;
  std::memcpy(v_AnswerPacket.v_InfoPacote.data(), answer.v_Informacao.data(), answer.v_TamInfo);
  if (fault.fault == RequestFault::Delay) {
    // The answer waits, and so does every request after it.
    v_Busy = true;
    QTimer::singleShot(fault.value, this, [this, packet = v_AnswerPacket]() mutable {
      queue(packet, false);
      finishBusy();
    });
    return;
  }
  queue(v_AnswerPacket, fault.fault == RequestFault::Double);
}

void ServerConnection::queue(T_Pacote& packet, bool twice) {
  if (v_Fd < 0) return;
  if (v_OutStart > 0 && v_OutStart >= v_Out.size() / 2) {
    v_Out.erase(v_Out.begin(), v_Out.begin() + static_cast<std::ptrdiff_t>(v_OutStart));
    v_OutStart = 0;
  }
  const std::size_t start = v_Out.size();
  std::string codecError;
  if (!appendPacketToWire(packet, serverSendsCompressed(packet.v_CodTransacao), v_Out,
                          [&](const std::string& line) { codecError = line; }))
    log("an answer of " + transactionName(packet.v_CodTransacao) + " could not be compressed: " + codecError);
  if (twice) {
    const std::size_t end = v_Out.size();
    v_Out.reserve(end + (end - start));
    v_Out.insert(v_Out.end(), v_Out.begin() + static_cast<std::ptrdiff_t>(start),
                 v_Out.begin() + static_cast<std::ptrdiff_t>(end));
  }
  flush();
}

std::size_t ServerConnection::nextChunk() {
  const FaultHooks& f = v_Context.faults;
  std::size_t size = v_Out.size() - v_OutStart;
  if (!f.splitWrites.empty()) {
    const std::size_t split = f.splitWrites[v_ChunkIndex++ % f.splitWrites.size()];
    if (split > 0) size = std::min(size, split);
  }
  if (f.bytesPerSecond > 0) size = std::min<std::size_t>(size, std::max<std::uint64_t>(1, f.bytesPerSecond / 20));
  return size;
}

void ServerConnection::flush() {
  const FaultHooks& f = v_Context.faults;
  const bool shaped = f.enabled && f.shapesWrites();
  while (v_Fd >= 0 && v_OutStart < v_Out.size() && !v_PauseTimer->isActive()) {
    std::size_t n = v_Out.size() - v_OutStart;
    if (shaped) {
      if (v_ChunkLeft == 0) v_ChunkLeft = nextChunk();
      n = std::min(n, v_ChunkLeft);
    }
    if (f.enabled && f.closeAfterBytes) n = std::min<std::uint64_t>(n, *f.closeAfterBytes - std::min(v_Written, *f.closeAfterBytes));
    if (n == 0) {
      close("test fault after " + std::to_string(v_Written) + " bytes written");
      return;
    }
    const ssize_t sent = ::send(v_Fd, v_Out.data() + v_OutStart, n, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        v_WriteNotifier->setEnabled(true);
        updateReading();
        return;
      }
      close(std::string("writing failed: ") + std::strerror(errno));
      return;
    }
    v_OutStart += static_cast<std::size_t>(sent);
    v_Written += static_cast<std::uint64_t>(sent);
    if (shaped) {
      v_ChunkLeft -= static_cast<std::size_t>(sent);
      if (v_ChunkLeft == 0 && v_OutStart < v_Out.size()) {
        int pause = !f.splitWrites.empty() ? f.writePauseMs : 0;
        if (f.bytesPerSecond > 0)
          pause = std::max<int>(pause, static_cast<int>(static_cast<std::uint64_t>(sent) * 1000 / f.bytesPerSecond));
        v_PauseTimer->start(pause);
      }
    }
  }
  if (v_Fd < 0) return;
  if (f.enabled && f.closeAfterBytes && v_Written >= *f.closeAfterBytes) {
    close("test fault after " + std::to_string(v_Written) + " bytes written");
    return;
  }
  if (v_OutStart == v_Out.size()) {
    v_Out.clear();
    v_OutStart = 0;
    v_ChunkIndex = 0;
    v_ChunkLeft = 0;
    v_WriteNotifier->setEnabled(false);
  }
  updateReading();
}

void ServerConnection::onWritable() {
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
  v_ReadNotifier->setEnabled(v_Cutter.buffered() < c_MaxBufferedIn &&
                             v_Out.size() - v_OutStart < c_MaxBufferedOut);
}

}  // namespace velmar::server
