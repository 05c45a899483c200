// Transmission (2004), reception (2013) and the continuous transfers they
// start (2086, 2087) on a connection: the store's work runs on the store
// workers; the raw bytes move here, on the event loop, in large pieces
// straight between the socket and the file.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <QSocketNotifier>

#include "wire/transaction_table.h"
#include "wire/wire_enums.h"
#include "server/connection_limits.h"
#include "server/file_transactions.h"
#include "server/server_connection.h"
#include "server/store_workers.h"

namespace velmar::server {

// A carrier must be a different connection that is open, identified as a transfer connection,
// never logged on, not moving or reserved for a transfer, and at the same address as the control
// connection as given by addressOf.
bool ServerConnection::canCarryTransferFor(const ServerConnection& control) const {
  return this != &control && v_Fd >= 0 && v_IdentifiedAsTransfer && !v_Session.logon && !v_Upload &&
         !v_Download && !v_ReservedForTransfer && addressOf(v_Session.peer) == addressOf(control.v_Session.peer);
}

// The start letter is always accepted, and the final letter only while a transmission is in
// progress. Any other letter is refused at once, with no store work.
ServerConnection::Prepared ServerConnection::transmit(TransactionCode) {
  const char letter = v_Request.v_TipoReg;
  if (letter != c_TipoRegInicioTransm && !(letter == c_TipoRegFinal && v_Session.transmission))
    return errorAnswer(ErrorCode::TransactionSequence);
  if (letter == c_TipoRegInicioTransm)
    return StoreJob{[request = v_Request, profile = *v_Session.logon,
                     reserve = v_Context.spaceReserve](Store& store) -> Finish {
                      TransmissionOutcome outcome = serveTransmissionStart(store, profile, request, reserve);
                      return [outcome = std::move(outcome)](ServerConnection& c) -> Reply {
                        // Another client of the same sender is sending the
                        // same file right now: wait for its outcome.
                        const bool gaveUp = std::exchange(c.v_GaveUpWaiting, false);
                        if (outcome.transmission && !gaveUp)
                          for (const auto& [id, other] : c.v_Context.transfers.connections)
                            if (other != &c && !other->isClosed() && other->v_Session.transmission &&
                                other->v_Session.transmission->partialId == outcome.transmission->partialId)
                              return {outcome.answer,
                                      "the same file is being sent by connection #" + std::to_string(other->serial()) +
                                          ": waiting for it",
                                      {},
                                      outcome.transmission->partialId};
                        c.v_Session.transmission = outcome.transmission;
                        return {outcome.answer, outcome.logText, {}};
                      };
                    },
                    {}};
  // The final step: the sums of the bytes as they arrived spare reading the
  // file again, when they cover all of it.
  const CurrentTransmission transmission = *v_Session.transmission;
  // A final step before the bytes are all in ends the upload: the check
  // below refuses the file anyway, and nothing may write to it afterwards.
  if (const auto it = v_Context.transfers.uploads.find(transmission.partialId);
      it != v_Context.transfers.uploads.end())
    it->second->close("the final step came before the whole file");
  // Sums exist only when finishUpload recorded them after a successful sync of a file received
  // from offset 0.
  std::optional<UploadSums> sums;
  if (const auto it = v_Context.transfers.completeSums.find(transmission.partialId);
      it != v_Context.transfers.completeSums.end())
    sums = it->second;
  // The transmission is copied from the session now, so the job works on the file this session
  // named even if the session changes meanwhile.
  return StoreJob{[request = v_Request, profile = *v_Session.logon, transmission, sums](Store& store) -> Finish {
                    TransmissionOutcome outcome =
                        serveTransmissionFinish(store, profile, transmission, request, sums);
                    return [outcome = std::move(outcome),
                            partialId = transmission.partialId](ServerConnection& c) -> Reply {
                      // Only an ended transmission drops its sums. The session is cleared only if
                      // it still refers to the same partial file.
                      if (outcome.ended) {
                        c.v_Context.transfers.completeSums.erase(partialId);
                        if (c.v_Session.transmission && c.v_Session.transmission->partialId == partialId)
                          c.v_Session.transmission.reset();
                      }
                      return {outcome.answer, outcome.logText, {}};
                    };
                  },
                  {}};
}

// The request letter starts a reception; the final letter and the end-without-marking letter end
// it. Any other letter is refused at once.
ServerConnection::Prepared ServerConnection::receive(TransactionCode) {
  const char letter = v_Request.v_TipoReg;
  if (letter != c_TipoRegPedido && letter != c_TipoRegFinal && letter != c_TipoRegFimSemMarcar)
    return errorAnswer(ErrorCode::TransactionSequence);
  if (letter == c_TipoRegPedido)
    return StoreJob{[request = v_Request, profile = *v_Session.logon,
                     restartCode = newRestartCode()](Store& store) -> Finish {
                      ReceptionOutcome outcome = serveReceptionStart(store, profile, request, restartCode);
                      return [outcome = std::move(outcome), restartCode,
                              userId = profile.user.id](ServerConnection& c) -> Reply {
                        c.v_Session.reception = outcome.reception;
                        // Registering code, user and reception lets a later logon that carries
                        // this code restore the reception (see logOn).
                        if (outcome.reception)
                          c.v_Context.transfers.rememberReception(restartCode, userId, *outcome.reception);
                        return {outcome.answer, outcome.logText, {}};
                      };
                    },
                    {}};
  return StoreJob{[request = v_Request, profile = *v_Session.logon](Store& store) -> Finish {
                    ReceptionOutcome outcome = serveReceptionEnd(store, profile, request);
                    return [outcome = std::move(outcome)](ServerConnection& c) -> Reply {
                      // Only a non-error answer drops the registry entry and the session's
                      // reception; an error answer leaves both in place.
                      if (outcome.answer.v_TipoReg != c_TipoRegErro && c.v_Session.reception) {
                        c.v_Context.transfers.receptions.erase(c.v_Session.reception->restartCode);
                        c.v_Session.reception.reset();
                      }
                      return {outcome.answer, outcome.logText, {}};
                    };
                  },
                  {}};
}

// The checks run in order, and each refusal is logged and answered at once without store work:
// record size, a transfer in progress for the direction, the kind and file name, the named
// connection existing, and that connection being a free carrier.
ServerConnection::Prepared ServerConnection::startTransfer(TransactionCode code) {
  const bool upload = code == TransactionCode::InicializaUploadContinuo;
  if (auto refused = checkRequest(v_Request, wireSize<T_InfoArquivo>)) return *refused;
  const T_InfoArquivo info = payloadAs<T_InfoArquivo>(v_Request);
  if (upload ? !v_Session.transmission : !v_Session.reception) {
    log(std::string(upload ? "upload" : "download") + " refused: no " +
        (upload ? "transmission" : "reception") + " in progress");
    return errorAnswer(ErrorCode::TransactionSequence);
  }
  const std::string& storedName = upload ? v_Session.transmission->storedName : v_Session.reception->storedName;
  // An upload must be of kind txrxUpload; a download may be either of the two download kinds.
  const bool kindOk = upload ? info.v_TipoTxRx == t_TipoTxRx::txrxUpload
                             : (info.v_TipoTxRx == t_TipoTxRx::txrxDnload ||
                                info.v_TipoTxRx == t_TipoTxRx::txrxDnloadConteudoPacote);
  if (!kindOk || !namesStoredFile(*v_Session.logon, info.v_NomeArquivo, storedName)) {
    log(std::string(upload ? "upload" : "download") + " refused: \"" + info.v_NomeArquivo +
        "\" is not the file of this session's transfer");
    return errorAnswer(ErrorCode::TransferNotAuthorized);
  }
  // v_SocketTxRx is the identifier the client gives for the transfer connection, used as the key
  // into the registry's connections.
  const auto found = v_Context.transfers.connections.find(info.v_SocketTxRx);
  if (found == v_Context.transfers.connections.end()) {
    log("transfer refused: no connection " + std::to_string(info.v_SocketTxRx));
    return errorAnswer(ErrorCode::SecondaryConnectionNotMade);
  }
  if (!found->second->canCarryTransferFor(*this)) {
    log("transfer refused: connection " + std::to_string(info.v_SocketTxRx) +
        " is not a free transfer connection of this client");
    return errorAnswer(ErrorCode::TransferNotAuthorized);
  }
  // The QPointer becomes null if the carrier is destroyed while the job runs. The reservation
  // makes canCarryTransferFor reject it for any other startTransfer until the job settles.
  QPointer<ServerConnection> carrier(found->second);
  carrier->v_ReservedForTransfer = true;
  if (upload) {
    // An earlier attempt still receiving this file ends first, so that what
    // is held is what the answer says.
    const std::int64_t partialId = v_Session.transmission->partialId;
    // An earlier upload of this partial file is closed and its sums dropped, so a final step
    // cannot use sums from a replaced attempt.
    if (const auto it = v_Context.transfers.uploads.find(partialId); it != v_Context.transfers.uploads.end())
      it->second->close("a new upload of the same file replaces this one");
    v_Context.transfers.completeSums.erase(partialId);
  }

  // Runs on a store worker and opens the partial or stored file; the transmission and reception
  // are copies taken from the session.
  auto run = [carrier, upload, info, transmission = v_Session.transmission,
              reception = v_Session.reception](Store& store) -> Finish {
    // The file opened stays with the reply until a transfer takes it; a
    // reply that is dropped (its connection closed) closes it.
    std::shared_ptr<FileOpening> opening(
        new FileOpening(upload ? openUpload(store, *transmission, info) : openDownload(store, *reception, info)),
        [](FileOpening* o) {
          // Closes the file unless the then step took it, since taking it sets fd to -1 (the
          // exchange below).
          if (o->fd >= 0) ::close(o->fd);
          delete o;
        });
    return [carrier, upload, opening, partialId = upload ? transmission->partialId : 0](ServerConnection& c) -> Reply {
      // The carrier may have closed while the job ran. Dropping the opening here closes the file.
      if (!carrier || carrier->isClosed())
        return {errorAnswer(ErrorCode::SecondaryConnectionNotMade), "transfer refused: the transfer connection closed", {}};
      Reply reply{opening->answer, opening->logText, {}};
      // An error answer has no then step; the opening is released with the reply, which closes any
      // file it holds.
      if (opening->answer.v_TipoReg == c_TipoRegErro) return reply;
      reply.then = [&c, carrier, upload, opening, partialId] {
        const int fd = std::exchange(opening->fd, -1);
        // An upload that opened no file is already whole, so the control connection is told it is
        // finished right away and no bytes move.
        if (upload && fd < 0)
          c.sendControl(TransactionCode::RespostaDeUploadContinuo, c_TipoRegFinal, {});  // already whole
        else if (upload)
          carrier->startUpload(fd, opening->offset, opening->size, partialId, c);
        else
          carrier->startDownload(fd, opening->offset, opening->size, c);
      };
      return reply;
    };
  };
  // However the job ends, the transfer connection is free again.
  return StoreJob{std::move(run), [carrier] {
                    // The carrier may be gone by now; the QPointer check covers that.
                    if (carrier) carrier->v_ReservedForTransfer = false;
                  }};
}

// Builds a server packet with no elements. The payload must fit in the info area, and its size is
// stored in 16 bits. The packet goes out through the link's control path.
void ServerConnection::sendControl(TransactionCode code, char tipoReg, std::span<const std::uint8_t> payload) {
  T_Pacote packet;
  packet.v_CodTransacao = wireCode(code);
  packet.v_TipoReg = tipoReg;
  packet.v_Filler = 0;
  packet.v_TamInfo = static_cast<std::uint16_t>(payload.size());
  packet.v_TamElemento = 0;
  if (!payload.empty()) std::memcpy(packet.v_InfoPacote.data(), payload.data(), payload.size());
  v_Link->control(wireCode(code), wireBytes(packet));
}

// --- upload ---------------------------------------------------------------

void ServerConnection::startUpload(int fd, std::int64_t offset, std::int64_t size, std::int64_t partialId,
                                   ServerConnection& owner) {
  auto u = std::make_unique<RawUpload>();
  u->fd = fd;
  u->offset = offset;
  u->size = size;
  u->partialId = partialId;
  // Sums are kept only from offset 0. An upload resumed at, say, offset 5000 has no sums, so the
  // final step reads the file itself.
  if (offset == 0) u->sums = UploadSums{};
  u->owner = &owner;
  // One transfer block; each read asks for at most this many bytes.
  u->buffer.resize(static_cast<std::size_t>(c_TamBlocoTransferencia));
  v_Upload = std::move(u);
  // Registered under the partial id, so a later startTransfer or final step for the same file can
  // find this carrier and close it.
  v_Context.transfers.uploads[partialId] = this;
  v_Link->uploadStarts();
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
  // At most 8 reads per call keeps one call bounded; a remaining upload continues on the next
  // readable notification.
  for (int round = 0; round < 8 && v_Fd >= 0 && v_Upload; ++round) {
    RawUpload& u = *v_Upload;
    // want never passes the announced size. With 1000 bytes left and a larger buffer, want is
    // 1000, so offset lands exactly on size.
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(u.size - u.offset, u.buffer.size()));
    const LinkIo got = v_Link->receiveUpload(std::span(u.buffer).first(want), u.offset);
    // The link's receive can close the connection, after which u must not be used.
    if (v_Fd < 0) return;
    // A paused link stops reading until resumeTransfer enables the notifier again.
    if (got.paused) {
      v_ReadNotifier->setEnabled(false);
      return;
    }
    if (got.bytes == 0) {
      close("by the client, upload at " + std::to_string(u.offset) + " of " + std::to_string(u.size) + " bytes");
      return;
    }
    if (got.bytes < 0) {
      // Transient errors just wait for the next readable notification.
      if (got.error == EAGAIN || got.error == EWOULDBLOCK || got.error == EINTR) return;
      close(std::string("reading failed: ") + std::strerror(got.error));
      return;
    }
    const auto n = static_cast<std::size_t>(got.bytes);
    // Writes the whole chunk at its file offset, retrying on EINTR. A zero or failed write closes
    // the connection.
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(u.fd, u.buffer.data() + done, n - done, u.offset + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        close(std::string("cannot write the partial file: ") + std::strerror(errno));
        return;
      }
      done += static_cast<std::size_t>(w);
    }
    // The sums take the bytes only after they are in the file, in arrival order.
    if (u.sums) u.sums->add(u.buffer.data(), n);
    u.offset += static_cast<std::int64_t>(n);
    touch();
    if (u.owner) u.owner->touch();
    // Equality is enough because want never exceeds the bytes left.
    if (u.offset == u.size) {
      finishUpload();
      return;
    }
  }
}

void ServerConnection::finishUpload() {
  // Moving the upload out first empties v_Upload. The read loop then stops, and endTransfers at a
  // later close leaves this fd alone.
  std::unique_ptr<RawUpload> u = std::move(v_Upload);
  v_ReadNotifier->setEnabled(false);
  log("upload complete: " + std::to_string(u->size) + " bytes");
  // The registry entry goes only if it still names this connection; a newer upload of the same
  // file may have replaced it.
  if (const auto it = v_Context.transfers.uploads.find(u->partialId);
      it != v_Context.transfers.uploads.end() && it->second == this)
    v_Context.transfers.uploads.erase(it);
  // The acknowledgement promises the bytes are on disk: sync away from the
  // event loop first.
  QPointer<ServerConnection> self(this);
  // Either connection may close while fsync runs on a worker, so both are held by QPointer.
  QPointer<ServerConnection> owner = u->owner;
  const int fd = u->fd;
  v_Context.workers.post(
      [self, owner, fd, sums = u->sums, partialId = u->partialId](Store&) -> StoreWorkers::Completion {
        const bool synced = ::fsync(fd) == 0;
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close(fd);
        return [self, owner, synced, error, sums, partialId] {
          // A failed sync is only logged: no sums are recorded and the owner gets no
          // acknowledgement.
          if (!synced) {
            if (self) self->log(std::string("cannot sync the partial file: ") + std::strerror(error));
            return;
          }
          if (!self && !owner) return;
          // The registry is reached through whichever connection still exists, since both share
          // the same context.
          ServerConnection& any = self ? *self : *owner;
          if (sums) any.v_Context.transfers.completeSums[partialId] = *sums;
          if (owner) owner->sendControl(TransactionCode::RespostaDeUploadContinuo, c_TipoRegFinal, {});
        };
      },
      [fd](const std::exception&) -> StoreWorkers::Completion {
        ::close(fd);
        // If the job failed with an exception, the file is closed and nothing else happens.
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
  v_Download = std::move(d);
  v_Link->downloadStarts();
  const int bufferSize = 4 << 20;
  ::setsockopt(v_Fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  log("sending " + std::to_string(size - offset) + " bytes from offset " + std::to_string(offset));
  v_ReadNotifier->setEnabled(true);  // only to notice the client closing
  writeDownload();
}

void ServerConnection::writeDownload() {
  while (v_Fd >= 0 && v_Download) {
    RawDownload& d = *v_Download;
    // Checked before sending, so a download with nothing left finishes at once and reports 0 bytes
    // moved.
    if (d.offset == d.size) {
      finishDownload();
      return;
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(d.size - d.offset, c_TamBlocoTransferencia));
    const LinkIo sent = v_Link->sendDownload(d.fd, d.offset, want);
    // On a pause, resumeTransfer calls writeDownload again later.
    if (v_Fd < 0 || sent.paused) return;
    // Zero bytes before reaching size means the file ended early.
    if (sent.bytes == 0) {
      close("the stored file is shorter than it was");
      return;
    }
    if (sent.bytes < 0) {
      if (sent.error == EINTR) continue;
      // The socket is full; the write notifier is enabled so writing continues once it drains.
      if (sent.error == EAGAIN || sent.error == EWOULDBLOCK) {
        v_WriteNotifier->setEnabled(true);
        return;
      }
      close(std::string("writing failed: ") + std::strerror(sent.error));
      return;
    }
    d.offset += sent.bytes;
    // moved counts only this attempt's bytes. From offset 4000 of a 10000-byte file, moved ends at
    // 6000 while offset ends at 10000.
    d.moved += static_cast<std::uint64_t>(sent.bytes);
    touch();
    if (d.owner) d.owner->touch();
  }
}

void ServerConnection::finishDownload() {
  std::unique_ptr<RawDownload> d = std::move(v_Download);
  ::close(d->fd);
  log("download complete: " + std::to_string(d->moved) + " bytes sent");
  if (d->owner) {
    // The owner's control connection is told how many bytes this attempt sent.
    const auto payload = encodeRecord(T_ControleDnloadContinuo{static_cast<std::int64_t>(d->moved)});
    d->owner->sendControl(TransactionCode::RespostaDeDownloadContinuo, c_TipoRegControle, payload);
  }
  updateReading();
}

// Incoming bytes during a download are read in 4096-byte pieces and thrown away; only the client
// closing or a hard error matters. A download must be running, because v_Download is dereferenced
// when the client closes.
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

void ServerConnection::resumeTransfer() {
  // A closed connection ignores the call. An upload turns reading back on, since the pause turned
  // it off; a download just tries writing again.
  if (v_Fd < 0) return;
  if (v_Upload) {
    v_ReadNotifier->setEnabled(true);
    readUpload();
  } else if (v_Download) {
    writeDownload();
  }
}

// Closes any open file and removes the upload's registry entry only if it names this connection.
// No acknowledgement reaches the owner.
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
