/*
 * Turns the fault options into rules and counters in FaultHooks and applies them in FaultyLink,
 * which wraps a connection's real link. request() may close the connection, give no answer, or
 * answer in place of serving. It may also let the request be served and mark the answer so that
 * answer() delays or doubles it. send() cuts written bytes into paced chunks, caps their rate and
 * closes after a byte count. receiveUpload and sendDownload apply per-transfer cuts, a rate and
 * one inverted byte, with each count begun by uploadStarts or downloadStarts.
 */
#include "server/fault_hooks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "server/session_transactions.h"

namespace velmar::server {

namespace {

std::uint64_t parseNumber(std::string_view text, std::string_view what, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts only a whole unsigned decimal number no greater than `max`; "", "+5", "5s" and a
  // number that overflows all throw.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max)
    throw std::invalid_argument(std::string(what) + " must be a number from 0 to " + std::to_string(max) +
                                ", not \"" + std::string(text) + "\"");
  return value;
}

}  // namespace

RequestSelector parseRequestSelector(std::string_view text) {
  if (text == "*") return {};
  RequestSelector s;
  const auto slash = text.find('/');
  // Without a slash the whole text is the code, so "2084" matches every request of 2084 and
  // "2084/3" only the third; "2084/" throws on the empty count.
  s.code = static_cast<int>(parseNumber(text.substr(0, slash), "a transaction code", 65535));
  if (s.code == 0) throw std::invalid_argument("a transaction code cannot be 0 (use * for every request)");
  if (slash != std::string_view::npos) {
    s.nth = parseNumber(text.substr(slash + 1), "the request number after /", UINT32_MAX);
    if (s.nth == 0) throw std::invalid_argument("requests are counted from 1");
  }
  return s;
}

void FaultHooks::addRequestRule(std::string_view kind, std::string_view argument) {
  static const std::pair<std::string_view, RequestFault> kinds[] = {
      {"close", RequestFault::Close}, {"withhold", RequestFault::Withhold}, {"error", RequestFault::Error},
      {"oversized", RequestFault::Oversized}, {"corrupt", RequestFault::Corrupt},
      {"delay", RequestFault::Delay}, {"double", RequestFault::Double}};
  std::optional<RequestFault> fault;
  for (const auto& [name, f] : kinds)
    if (name == kind) fault = f;
  if (!fault) throw std::invalid_argument("unknown fault \"" + std::string(kind) + "\"");

  // Only error and delay carry a number after "="; a "=" with any other kind is refused, and so is
  // either of these two without one.
  const bool takesValue = *fault == RequestFault::Error || *fault == RequestFault::Delay;
  const auto eq = argument.find('=');
  if (takesValue != (eq != std::string_view::npos))
    throw std::invalid_argument("--fault-" + std::string(kind) +
                                (takesValue ? " needs SELECTOR=VALUE" : " takes a selector only"));
  int value = 0;
  if (takesValue)
    value = static_cast<int>(parseNumber(argument.substr(eq + 1),
                                         *fault == RequestFault::Error ? "an error code" : "a delay",
                                         *fault == RequestFault::Error ? 65535 : 3600000));
  v_Rules.push_back({*fault, parseRequestSelector(argument.substr(0, eq)), value});
}

RequestFaultDecision FaultHooks::onRequest(int code) {
  // The count is per code across every connection sharing these hooks and is raised before
  // matching, so the first request of a code is number 1.
  const std::uint64_t count = ++v_Received[code];
  // The order of the kinds decides which of several matching rules applies.
  for (RequestFault kind : {RequestFault::Close, RequestFault::Withhold, RequestFault::Error, RequestFault::Oversized,
                            RequestFault::Corrupt, RequestFault::Delay, RequestFault::Double})
    for (const Rule& r : v_Rules)
      if (r.fault == kind && (r.selector.code == 0 || r.selector.code == code) &&
          (r.selector.nth == 0 || r.selector.nth == count))
        return {r.fault, r.value};
  return {};
}

std::optional<std::uint64_t> FaultHooks::onUploadStart() {
  const std::uint64_t index = v_Uploads++;
  // The n-th upload since start takes the n-th cut: with cuts "100,0" the first is cut after 100
  // bytes, the second at once, and later ones never.
  if (index < cutUploads.size()) return cutUploads[index];
  return std::nullopt;
}

std::optional<std::uint64_t> FaultHooks::onDownloadStart() {
  const std::uint64_t index = v_Downloads++;
  if (index < cutDownloads.size()) return cutDownloads[index];
  return std::nullopt;
}

bool FaultHooks::withholdsPacket(int code) {
  const std::uint64_t count = ++v_Sent[code];
  // Only withhold rules naming this exact code apply, so a "*" rule (code 0) never withholds these
  // packets; their count is kept apart from the requests' count.
  for (const Rule& r : v_Rules)
    if (r.fault == RequestFault::Withhold && r.selector.code == code && (r.selector.nth == 0 || r.selector.nth == count))
      return true;
  return false;
}

// --- the faulty link -----------------------------------------------------------

FaultyLink::FaultyLink(std::unique_ptr<ClientLink> inner, FaultHooks& faults, LinkOwner& owner)
    : v_Inner(std::move(inner)), v_Faults(faults), v_Owner(owner) {
  v_PauseTimer.setSingleShot(true);
  QObject::connect(&v_PauseTimer, &QTimer::timeout, [this] { v_Owner.resumeWriting(); });
  v_RateTimer.setSingleShot(true);
  QObject::connect(&v_RateTimer, &QTimer::timeout, [this] { v_Owner.resumeTransfer(); });
}

void FaultyLink::request(std::uint16_t code, const std::function<void()>& serve) {
  const RequestFaultDecision fault = v_Faults.onRequest(code);
  // Cleared first so that the decision for an earlier request cannot reach this answer.
  v_Answer = {};
  switch (fault.fault) {
    // In the close and withhold cases serve is never called, so the request is not served and gets
    // no answer.
    case RequestFault::Close:
      v_Owner.close("test fault at " + transactionName(code));
      return;
    case RequestFault::Withhold:
      v_Owner.log("test fault: no answer to " + transactionName(code));
      return;
    case RequestFault::Error:
      v_Owner.log("test fault: error " + std::to_string(fault.value) + " for " + transactionName(code));
      // Any number a test names, known code or not.
      v_Owner.answer(code, errorAnswer(static_cast<ErrorCode>(fault.value)));
      return;
    case RequestFault::Oversized:
    case RequestFault::Corrupt: {
      const bool oversized = fault.fault == RequestFault::Oversized;
      v_Owner.log(std::string("test fault: ") + (oversized ? "oversized" : "corrupt") + " answer to " +
                  transactionName(code));
      // Not a compressed stream of any known method, so it cannot expand.
      static constexpr std::string_view c_Garbage = "not a compressed stream";
      const std::size_t size = oversized ? kInfoAreaSize + 1 : c_Garbage.size();
      // An 8-byte header: the code low byte first, c_TipoRegPedido, a zero, the size low byte
      // first, and two zeros. An oversized answer announces kInfoAreaSize + 1 bytes and sends
      // none; a corrupt one announces and sends the 23 bytes of c_Garbage.
      std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                         c_TipoRegPedido, 0, static_cast<std::uint8_t>(size),
                                         static_cast<std::uint8_t>(size >> 8), 0, 0};
      if (!oversized) bytes.insert(bytes.end(), c_Garbage.begin(), c_Garbage.end());
      // Goes straight to the inner link, so no delay or doubling is applied to it.
      v_Inner->answer(code, std::move(bytes));
      return;
    }
    case RequestFault::Delay:
    case RequestFault::Double:
      v_Answer = fault;
      serve();
      return;
    case RequestFault::None:
      serve();
      return;
  }
}

void FaultyLink::answer(std::uint16_t code, std::vector<std::uint8_t> bytes) {
  // exchange reads and clears the mark together, so only the first answer after the request is
  // changed.
  const RequestFaultDecision fault = std::exchange(v_Answer, {});
  if (fault.fault == RequestFault::Delay) {
    // The answer waits, and so does every request after it.
    v_Owner.holdRequests();
    // v_Delays is the timer's context object, so a delayed answer is dropped if the link is
    // destroyed first; the held requests are released only after the answer is sent.
    QTimer::singleShot(fault.value, &v_Delays, [this, code, bytes = std::move(bytes)]() mutable {
      v_Inner->answer(code, std::move(bytes));
      v_Owner.releaseRequests();
    });
    return;
  }
  if (fault.fault == RequestFault::Double) {
    const std::size_t size = bytes.size();
    bytes.resize(2 * size);
    // The bytes are followed by a copy of themselves, so a 12-byte answer goes out as 24 bytes in
    // one call.
    std::copy_n(bytes.begin(), size, bytes.begin() + static_cast<std::ptrdiff_t>(size));
  }
  v_Inner->answer(code, std::move(bytes));
}

void FaultyLink::control(std::uint16_t code, std::vector<std::uint8_t> bytes) {
  if (v_Faults.withholdsPacket(code)) {
    v_Owner.log("test fault: packet " + std::to_string(code) + " withheld");
    return;
  }
  v_Inner->control(code, std::move(bytes));
}

std::size_t FaultyLink::nextChunk(std::size_t waiting) {
  std::size_t size = waiting;
  if (!v_Faults.splitWrites.empty()) {
    const std::size_t split = v_Faults.splitWrites[v_ChunkIndex++ % v_Faults.splitWrites.size()];
    if (split > 0) size = std::min(size, split);
  }
  if (v_Faults.bytesPerSecond > 0)
    size = std::min<std::size_t>(size, std::max<std::uint64_t>(1, v_Faults.bytesPerSecond / 20));
  return size;
}

LinkIo FaultyLink::send(std::span<const std::uint8_t> waiting) {
  if (v_PauseTimer.isActive()) return LinkIo::pause();
  const bool shaped = v_Faults.shapesWrites();
  std::size_t n = waiting.size();
  if (shaped) {
    if (v_ChunkLeft == 0) v_ChunkLeft = nextChunk(waiting.size());
    n = std::min(n, v_ChunkLeft);
  }
  const std::optional<std::uint64_t> closeAfter = v_Faults.closeAfterBytes;
  // Caps the write at what remains below closeAfterBytes; the inner min keeps the subtraction from
  // going below zero once that count is reached.
  if (closeAfter) n = std::min<std::uint64_t>(n, *closeAfter - std::min(v_Written, *closeAfter));
  if (n == 0) {
    v_Owner.close("test fault after " + std::to_string(v_Written) + " bytes written");
    return LinkIo::pause();
  }
  const LinkIo sent = v_Inner->send(waiting.first(n));
  if (sent.bytes <= 0) return sent;
  const auto count = static_cast<std::size_t>(sent.bytes);
  v_Written += count;
  if (count == waiting.size()) {
    // Everything is out: the chunk sizes start again.
    v_ChunkIndex = 0;
    v_ChunkLeft = 0;
  } else if (shaped) {
    v_ChunkLeft -= count;
    if (v_ChunkLeft == 0) {
      int pause = !v_Faults.splitWrites.empty() ? v_Faults.writePauseMs : 0;
      if (v_Faults.bytesPerSecond > 0)
        pause = std::max<int>(pause, static_cast<int>(count * 1000 / v_Faults.bytesPerSecond));
      v_PauseTimer.start(pause);
    }
  }
  if (closeAfter && v_Written >= *closeAfter)
    v_Owner.close("test fault after " + std::to_string(v_Written) + " bytes written");
  return sent;
}

LinkIo FaultyLink::receive(std::span<std::uint8_t> into) { return v_Inner->receive(into); }

void FaultyLink::startTransfer(std::optional<std::uint64_t> cutAfter) {
  v_RateTimer.stop();
  v_Transfer = {cutAfter, 0, std::chrono::steady_clock::now()};
}

void FaultyLink::uploadStarts() {
  v_Inner->uploadStarts();
  startTransfer(v_Faults.onUploadStart());
}

void FaultyLink::downloadStarts() {
  v_Inner->downloadStarts();
  startTransfer(v_Faults.onDownloadStart());
}

std::size_t FaultyLink::transferAllowance(std::size_t want, const char* direction) {
  Transfer& t = v_Transfer;
  if (t.cutAfter) {
    // The bytes still allowed before the cut; once none are left, the connection is closed and 0
    // is returned.
    want = std::min<std::uint64_t>(want, *t.cutAfter - std::min(*t.cutAfter, t.moved));
    if (want == 0) {
      v_Owner.close(std::string("test fault: ") + direction + " cut after " + std::to_string(t.moved) + " bytes");
      return 0;
    }
  }
  const std::uint64_t rate = v_Faults.transferBytesPerSecond;
  if (rate == 0) return want;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t.started).count();
  // A twentieth of a second's worth may go at once.
  const std::uint64_t allowed =
      rate * static_cast<std::uint64_t>(elapsed) / 1000000 + std::max<std::uint64_t>(1, rate / 20);
  if (allowed > t.moved) return static_cast<std::size_t>(std::min<std::uint64_t>(want, allowed - t.moved));
  // Otherwise the transfer waits and is resumed in 50 ms.
  v_RateTimer.start(50);
  return 0;
}

LinkIo FaultyLink::receiveUpload(std::span<std::uint8_t> into, std::int64_t fileOffset) {
  const std::size_t want = transferAllowance(into.size(), "upload");
  if (want == 0) return LinkIo::pause();
  const LinkIo got = v_Inner->receiveUpload(into.first(want), fileOffset);
  if (got.bytes <= 0) return got;
  const auto from = static_cast<std::uint64_t>(fileOffset);
  const auto count = static_cast<std::uint64_t>(got.bytes);
  // flipUpload is an offset in the file; the byte is inverted in the buffer only when this read
  // covered it, before the caller gets the bytes.
  if (const auto flip = v_Faults.flipUpload; flip && *flip >= from && *flip < from + count) into[*flip - from] ^= 0xFF;
  v_Transfer.moved += count;
  return got;
}

LinkIo FaultyLink::sendDownload(int fd, std::int64_t offset, std::size_t size) {
  const std::size_t want = transferAllowance(size, "download");
  if (want == 0) return LinkIo::pause();
  const auto from = static_cast<std::uint64_t>(offset);
  LinkIo sent;
  // Only a chunk that contains the flipped offset is read into memory; every other chunk goes
  // through the inner link's sendDownload.
  if (const auto flip = v_Faults.flipDownload; flip && *flip >= from && *flip < from + want) {
    // The bytes go through memory only when one of them is changed.
    v_FlipBuffer.resize(want);
    const ssize_t r = ::pread(fd, v_FlipBuffer.data(), want, offset);
    // A failed read, or one that returns nothing, closes the connection.
    if (r <= 0) {
      v_Owner.close(std::string("cannot read the stored file: ") + (r < 0 ? std::strerror(errno) : "it is shorter"));
      return LinkIo::pause();
    }
    if (*flip < from + static_cast<std::uint64_t>(r)) v_FlipBuffer[*flip - from] ^= 0xFF;
    sent = v_Inner->send(std::span(v_FlipBuffer).first(static_cast<std::size_t>(r)));
  } else {
    sent = v_Inner->sendDownload(fd, offset, want);
  }
  if (sent.bytes > 0) v_Transfer.moved += static_cast<std::uint64_t>(sent.bytes);
  return sent;
}

}  // namespace velmar::server
