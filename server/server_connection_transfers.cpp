// Transmission (2004), reception (2013) and the continuous transfers they
// start (2086, 2087) on a connection: the store's work runs on the store
// workers; the raw bytes move here, on the event loop, in large pieces
// straight between the socket and the file.
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>
#include <QTimer>

#include "wire/transaction_table.h"
#include "wire/wire_enums.h"
#include "server/file_transactions.h"
#include "server/server_connection.h"
#include "server/store_workers.h"

namespace velmar::server {

namespace {

std::string addressOf(const std::string& peer) { return peer.substr(0, peer.rfind(':')); }

std::string storeFailureText(int code, const std::exception& e) {
  return "the store failed serving " + std::to_string(code) + ": " + e.what();
}

}  // namespace

bool ServerConnection::canCarryTransferFor(const ServerConnection& control) const {
  return this != &control && v_Fd >= 0 && v_IdentifiedAsTransfer && !v_Session.logon && !v_Upload &&
         !v_Download && !v_ReservedForTransfer && addressOf(v_Session.peer) == addressOf(control.v_Session.peer);
}

bool ServerConnection::serveFileTransaction(std::uint16_t code, RequestFaultDecision fault) {
  switch (code) {
    case wireCode(TransactionCode::Transmissao):
      serveTransmission(code, fault);
      return true;
    case wireCode(TransactionCode::Recepcao):
      serveReception(code, fault);
      return true;
    case wireCode(TransactionCode::InicializaUploadContinuo):
    case wireCode(TransactionCode::InicializaDownloadContinuo):
      serveTransferStart(code, fault);
      return true;
    default:
      return false;
  }
}

void ServerConnection::serveTransmission(std::uint16_t code, RequestFaultDecision fault) {
  const char letter = v_Request.v_TipoReg;
  if (letter != c_TipoRegInicioTransm && !(letter == c_TipoRegFinal && v_Session.transmission)) {
    answer(code, errorAnswer(ErrorCode::TransactionSequence), fault);
    return;
  }
  QPointer<ServerConnection> self(this);
  const auto onFailure = storeFailureAnswer(code, fault);
  v_Busy = true;
  if (letter == c_TipoRegInicioTransm) {
    v_Context.workers.post(
        [self, code, fault, request = v_Request, profile = *v_Session.logon](Store& store) -> StoreWorkers::Completion {
          TransmissionOutcome outcome = serveTransmissionStart(store, profile, request);
          return [self, code, fault, outcome = std::move(outcome)] {
            if (!self) return;
            self->v_Session.transmission = outcome.transmission;
            self->log(outcome.logText);
            self->answer(code, outcome.answer, fault);
            self->finishBusy();
          };
        },
        onFailure);
    return;
  }
  // The final step: the sums of the bytes as they arrived spare reading the
  // file again, when they cover all of it.
  const CurrentTransmission transmission = *v_Session.transmission;
  // A final step before the bytes are all in ends the upload: the check
  // below refuses the file anyway, and nothing may write to it afterwards.
  if (const auto it = v_Context.transfers.uploads.find(transmission.partialId);
      it != v_Context.transfers.uploads.end())
    it->second->close("the final step came before the whole file");
  std::optional<UploadSums> sums;
  if (const auto it = v_Context.transfers.completeSums.find(transmission.partialId);
      it != v_Context.transfers.completeSums.end())
    sums = it->second;
  v_Context.workers.post(
      [self, code, fault, request = v_Request, profile = *v_Session.logon, transmission,
       sums](Store& store) -> StoreWorkers::Completion {
        TransmissionOutcome outcome = serveTransmissionFinish(store, profile, transmission, request, sums);
        return [self, code, fault, outcome = std::move(outcome), partialId = transmission.partialId] {
          if (!self) return;
          if (outcome.ended) {
            self->v_Context.transfers.completeSums.erase(partialId);
            if (self->v_Session.transmission && self->v_Session.transmission->partialId == partialId)
              self->v_Session.transmission.reset();
          }
          self->log(outcome.logText);
          self->answer(code, outcome.answer, fault);
          self->finishBusy();
        };
      },
      onFailure);
}

void ServerConnection::serveReception(std::uint16_t code, RequestFaultDecision fault) {
  const char letter = v_Request.v_TipoReg;
  if (letter != c_TipoRegPedido && letter != c_TipoRegFinal && letter != c_TipoRegFimSemMarcar) {
    answer(code, errorAnswer(ErrorCode::TransactionSequence), fault);
    return;
  }
  QPointer<ServerConnection> self(this);
  const auto onFailure = storeFailureAnswer(code, fault);
  v_Busy = true;
  if (letter == c_TipoRegPedido) {
    v_Context.workers.post(
        [self, code, fault, request = v_Request, profile = *v_Session.logon,
         restartCode = newRestartCode()](Store& store) -> StoreWorkers::Completion {
          ReceptionOutcome outcome = serveReceptionStart(store, profile, request, restartCode);
          return [self, code, fault, outcome = std::move(outcome), restartCode, userId = profile.user.id] {
            if (!self) return;
            self->v_Session.reception = outcome.reception;
            if (outcome.reception) self->v_Context.transfers.rememberReception(restartCode, userId, *outcome.reception);
            self->log(outcome.logText);
            self->answer(code, outcome.answer, fault);
            self->finishBusy();
          };
        },
        onFailure);
    return;
  }
  v_Context.workers.post(
      [self, code, fault, request = v_Request, profile = *v_Session.logon](Store& store) -> StoreWorkers::Completion {
        ReceptionOutcome outcome = serveReceptionEnd(store, profile, request);
        return [self, code, fault, outcome = std::move(outcome)] {
          if (!self) return;
          if (outcome.answer.v_TipoReg != c_TipoRegErro && self->v_Session.reception) {
            self->v_Context.transfers.receptions.erase(self->v_Session.reception->restartCode);
            self->v_Session.reception.reset();
          }
          self->log(outcome.logText);
          self->answer(code, outcome.answer, fault);
          self->finishBusy();
        };
      },
      onFailure);
}

void ServerConnection::serveTransferStart(std::uint16_t code, RequestFaultDecision fault) {
  const bool upload = code == wireCode(TransactionCode::InicializaUploadContinuo);
  if (auto refused = checkRequest(v_Request, wireSize<T_InfoArquivo>)) {
    answer(code, *refused, fault);
    return;
  }
  const T_InfoArquivo info = payloadAs<T_InfoArquivo>(v_Request);
  if (upload ? !v_Session.transmission : !v_Session.reception) {
    log(std::string(upload ? "upload" : "download") + " refused: no " +
        (upload ? "transmission" : "reception") + " in progress");
    answer(code, errorAnswer(ErrorCode::TransactionSequence), fault);
    return;
  }
  const std::string& storedName = upload ? v_Session.transmission->storedName : v_Session.reception->storedName;
  const bool kindOk = upload ? info.v_TipoTxRx == t_TipoTxRx::txrxUpload
                             : (info.v_TipoTxRx == t_TipoTxRx::txrxDnload ||
                                info.v_TipoTxRx == t_TipoTxRx::txrxDnloadConteudoPacote);
  if (!kindOk || !namesStoredFile(*v_Session.logon, info.v_NomeArquivo, storedName)) {
    log(std::string(upload ? "upload" : "download") + " refused: \"" + info.v_NomeArquivo +
        "\" is not the file of this session's transfer");
    answer(code, errorAnswer(ErrorCode::TransferNotAuthorized), fault);
    return;
  }
  const auto found = v_Context.transfers.connections.find(info.v_SocketTxRx);
  if (found == v_Context.transfers.connections.end()) {
    log("transfer refused: no connection " + std::to_string(info.v_SocketTxRx));
    answer(code, errorAnswer(ErrorCode::SecondaryConnectionNotMade), fault);
    return;
  }
  if (!found->second->canCarryTransferFor(*this)) {
    log("transfer refused: connection " + std::to_string(info.v_SocketTxRx) +
        " is not a free transfer connection of this client");
    answer(code, errorAnswer(ErrorCode::TransferNotAuthorized), fault);
    return;
  }
  QPointer<ServerConnection> carrier(found->second);
  carrier->v_ReservedForTransfer = true;
  if (upload) {
    // An earlier attempt still receiving this file ends first, so that what
    // is held is what the answer says.
    const std::int64_t partialId = v_Session.transmission->partialId;
    if (const auto it = v_Context.transfers.uploads.find(partialId); it != v_Context.transfers.uploads.end())
      it->second->close("a new upload of the same file replaces this one");
    v_Context.transfers.completeSums.erase(partialId);
  }

  QPointer<ServerConnection> self(this);
  auto onFailure = [self, carrier, code, fault](const std::exception& e) -> StoreWorkers::Completion {
    return [self, carrier, code, fault, text = storeFailureText(code, e)] {
      if (carrier) carrier->v_ReservedForTransfer = false;
      if (!self) return;
      self->log(text);
      self->answer(code, errorAnswer(ErrorCode::SystemProblem), fault);
      self->finishBusy();
    };
  };
  v_Busy = true;
  auto job = [self, carrier, code, fault, upload, info, transmission = v_Session.transmission,
              reception = v_Session.reception](Store& store) -> StoreWorkers::Completion {
    FileOpening opening = upload ? openUpload(store, *transmission, info) : openDownload(store, *reception, info);
    return [self, carrier, code, fault, upload, opening = std::move(opening),
            partialId = upload ? transmission->partialId : 0]() mutable {
      if (carrier) carrier->v_ReservedForTransfer = false;
      if (!self || !carrier || carrier->isClosed()) {
        if (opening.fd >= 0) ::close(opening.fd);
        if (!self) return;
        self->log("transfer refused: the transfer connection closed");
        self->answer(code, errorAnswer(ErrorCode::SecondaryConnectionNotMade), fault);
        self->finishBusy();
        return;
      }
      self->log(opening.logText);
      self->answer(code, opening.answer, fault);
      if (opening.answer.v_TipoReg != c_TipoRegErro) {
        if (upload && opening.fd < 0)
          self->sendControl(wireCode(TransactionCode::RespostaDeUploadContinuo), c_TipoRegFinal, {});  // already whole
        else if (upload)
          carrier->startUpload(opening.fd, opening.offset, opening.size, partialId, *self);
        else
          carrier->startDownload(opening.fd, opening.offset, opening.size, *self);
      }
      self->finishBusy();
    };
  };
  v_Context.workers.post(std::move(job), onFailure);
}

void ServerConnection::sendControl(std::uint16_t code, char tipoReg, std::span<const std::uint8_t> payload) {
  if (v_Context.faults.withholdsPacket(code)) {
    log("test fault: packet " + std::to_string(code) + " withheld");
    return;
  }
  T_Pacote packet;
  packet.v_CodTransacao = code;
  packet.v_TipoReg = tipoReg;
  packet.v_Filler = 0;
  packet.v_TamInfo = static_cast<std::uint16_t>(payload.size());
  packet.v_TamElemento = 0;
  if (!payload.empty()) std::memcpy(packet.v_InfoPacote.data(), payload.data(), payload.size());
  queue(packet, false);
}

// --- upload ---------------------------------------------------------------

void ServerConnection::startUpload(int fd, std::int64_t offset, std::int64_t size, std::int64_t partialId,
                                   ServerConnection& owner) {
  auto u = std::make_unique<RawUpload>();
  u->fd = fd;
  u->offset = offset;
  u->size = size;
  u->partialId = partialId;
  if (offset == 0) u->sums = UploadSums{};
  u->owner = &owner;
  u->cutAfter = v_Context.faults.onUploadStart();
  u->started = std::chrono::steady_clock::now();
  u->buffer.resize(static_cast<std::size_t>(c_TamBlocoTransferencia));
  v_Upload = std::move(u);
  v_Context.transfers.uploads[partialId] = this;
  // A larger receive buffer lets the client keep the line full.
  const int bufferSize = 4 << 20;
  ::setsockopt(v_Fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  log("receiving " + std::to_string(size - offset) + " bytes from offset " + std::to_string(offset));
  v_ReadNotifier->setEnabled(true);
  // Bytes that came with the identification belong to the file.
  if (v_Cutter.buffered() > 0) {
    close("bytes arrived before the upload started");
    return;
  }
  readUpload();
}

void ServerConnection::readUpload() {
  RawUpload& u = *v_Upload;
  const FaultHooks& f = v_Context.faults;
  for (int round = 0; round < 8 && v_Fd >= 0 && v_Upload; ++round) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(u.size - u.offset, u.buffer.size()));
    if (u.cutAfter) {
      want = std::min<std::uint64_t>(want, *u.cutAfter - std::min(*u.cutAfter, u.moved));
      if (want == 0) {
        close("test fault: upload cut after " + std::to_string(u.moved) + " bytes");
        return;
      }
    }
    if (f.enabled && f.transferBytesPerSecond > 0) {
      want = rateAllowance(u.started, u.moved, want);
      if (want == 0) {
        v_ReadNotifier->setEnabled(false);
        return;
      }
    }
    const ssize_t n = ::recv(v_Fd, u.buffer.data(), want, 0);
    if (n == 0) {
      close("by the client, upload at " + std::to_string(u.offset) + " of " + std::to_string(u.size) + " bytes");
      return;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      close(std::string("reading failed: ") + std::strerror(errno));
      return;
    }
    const auto got = static_cast<std::size_t>(n);
    if (f.enabled && f.flipUpload && *f.flipUpload >= static_cast<std::uint64_t>(u.offset) &&
        *f.flipUpload < static_cast<std::uint64_t>(u.offset) + got)
      u.buffer[*f.flipUpload - static_cast<std::uint64_t>(u.offset)] ^= 0xFF;
    for (std::size_t done = 0; done < got;) {
      const ssize_t w = ::pwrite(u.fd, u.buffer.data() + done, got - done, u.offset + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        close(std::string("cannot write the partial file: ") + std::strerror(errno));
        return;
      }
      done += static_cast<std::size_t>(w);
    }
    if (u.sums) u.sums->add(u.buffer.data(), got);
    u.offset += static_cast<std::int64_t>(got);
    u.moved += got;
    if (u.offset == u.size) {
      finishUpload();
      return;
    }
    if (got < want) return;  // the socket is drained for now
  }
}

void ServerConnection::finishUpload() {
  std::unique_ptr<RawUpload> u = std::move(v_Upload);
  v_ReadNotifier->setEnabled(false);
  log("upload complete: " + std::to_string(u->size) + " bytes");
  if (const auto it = v_Context.transfers.uploads.find(u->partialId);
      it != v_Context.transfers.uploads.end() && it->second == this)
    v_Context.transfers.uploads.erase(it);
  // The acknowledgement promises the bytes are on disk: sync away from the
  // event loop first.
  QPointer<ServerConnection> self(this);
  QPointer<ServerConnection> owner = u->owner;
  const int fd = u->fd;
  v_Context.workers.post(
      [self, owner, fd, sums = u->sums, partialId = u->partialId](Store&) -> StoreWorkers::Completion {
        const bool synced = ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        return [self, owner, synced, error, sums, partialId] {
          if (!synced) {
            if (self) self->log(std::string("cannot sync the partial file: ") + std::strerror(error));
            return;
          }
          if (!self && !owner) return;
          ServerConnection& any = self ? *self : *owner;
          if (sums) any.v_Context.transfers.completeSums[partialId] = *sums;
          if (owner) owner->sendControl(wireCode(TransactionCode::RespostaDeUploadContinuo), c_TipoRegFinal, {});
        };
      },
      [fd](const std::exception&) -> StoreWorkers::Completion {
        ::close(fd);
        return [] {};
      });
  updateReading();
}

// --- download -------------------------------------------------------------

void ServerConnection::startDownload(int fd, std::int64_t offset, std::int64_t size, ServerConnection& owner) {
  auto d = std::make_unique<RawDownload>();
  d->fd = fd;
  d->offset = offset;
  d->size = size;
  d->owner = &owner;
  d->cutAfter = v_Context.faults.onDownloadStart();
  d->started = std::chrono::steady_clock::now();
  v_Download = std::move(d);
  const int bufferSize = 4 << 20;
  ::setsockopt(v_Fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  log("sending " + std::to_string(size - offset) + " bytes from offset " + std::to_string(offset));
  v_ReadNotifier->setEnabled(true);  // only to notice the client closing
  writeDownload();
}

void ServerConnection::writeDownload() {
  const FaultHooks& f = v_Context.faults;
  while (v_Fd >= 0 && v_Download) {
    RawDownload& d = *v_Download;
    if (d.offset == d.size) {
      finishDownload();
      return;
    }
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(d.size - d.offset, c_TamBlocoTransferencia));
    if (d.cutAfter) {
      want = std::min<std::uint64_t>(want, *d.cutAfter - std::min(*d.cutAfter, d.moved));
      if (want == 0) {
        close("test fault: download cut after " + std::to_string(d.moved) + " bytes");
        return;
      }
    }
    if (f.enabled && f.transferBytesPerSecond > 0) {
      want = rateAllowance(d.started, d.moved, want);
      if (want == 0) return;
    }
    ssize_t n;
    const auto from = static_cast<std::uint64_t>(d.offset);
    if (f.enabled && f.flipDownload && *f.flipDownload >= from && *f.flipDownload < from + want) {
      // The bytes go through memory only when a test fault changes one.
      d.buffer.resize(want);
      const ssize_t r = ::pread(d.fd, d.buffer.data(), want, d.offset);
      if (r <= 0) {
        close(std::string("cannot read the stored file: ") + (r < 0 ? std::strerror(errno) : "it is shorter"));
        return;
      }
      if (*f.flipDownload < from + static_cast<std::uint64_t>(r)) d.buffer[*f.flipDownload - from] ^= 0xFF;
      n = ::send(v_Fd, d.buffer.data(), static_cast<std::size_t>(r), MSG_NOSIGNAL);
    } else {
      off_t position = d.offset;
      n = ::sendfile(v_Fd, d.fd, &position, want);
      if (n == 0) {
        close("the stored file is shorter than it was");
        return;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        v_WriteNotifier->setEnabled(true);
        return;
      }
      close(std::string("writing failed: ") + std::strerror(errno));
      return;
    }
    d.offset += n;
    d.moved += static_cast<std::uint64_t>(n);
  }
}

void ServerConnection::finishDownload() {
  std::unique_ptr<RawDownload> d = std::move(v_Download);
  ::close(d->fd);
  log("download complete: " + std::to_string(d->moved) + " bytes sent");
  if (d->owner) {
    const auto payload = encodeRecord(T_ControleDnloadContinuo{static_cast<std::int64_t>(d->moved)});
    d->owner->sendControl(wireCode(TransactionCode::RespostaDeDownloadContinuo), c_TipoRegControle, payload);
  }
  updateReading();
}

void ServerConnection::discardIncoming() {
  std::uint8_t buffer[4096];
  const ssize_t n = ::recv(v_Fd, buffer, sizeof buffer, 0);
  if (n == 0)
    close("by the client, download at " + std::to_string(v_Download->offset) + " of " +
          std::to_string(v_Download->size) + " bytes");
  else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
    close(std::string("reading failed: ") + std::strerror(errno));
}

// --- shared ---------------------------------------------------------------

std::size_t ServerConnection::rateAllowance(std::chrono::steady_clock::time_point started, std::uint64_t moved,
                                            std::size_t want) {
  const std::uint64_t rate = v_Context.faults.transferBytesPerSecond;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  // A twentieth of a second's worth may go at once.
  const std::uint64_t allowed = rate * static_cast<std::uint64_t>(elapsed) / 1000000 + std::max<std::uint64_t>(1, rate / 20);
  if (allowed > moved) return static_cast<std::size_t>(std::min<std::uint64_t>(want, allowed - moved));
  v_RawTimer->start(50);
  return 0;
}

void ServerConnection::resumeRaw() {
  if (v_Fd < 0) return;
  if (v_Upload) {
    v_ReadNotifier->setEnabled(true);
    readUpload();
  } else if (v_Download) {
    writeDownload();
  }
}

void ServerConnection::endTransfers() {
  if (v_Upload) {
    ::close(v_Upload->fd);
    if (const auto it = v_Context.transfers.uploads.find(v_Upload->partialId);
        it != v_Context.transfers.uploads.end() && it->second == this)
      v_Context.transfers.uploads.erase(it);
    v_Upload.reset();
  }
  if (v_Download) {
    ::close(v_Download->fd);
    v_Download.reset();
  }
}

}  // namespace velmar::server
