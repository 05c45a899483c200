#pragma once
// Faults the server can be told to make, for testing clients against a
// misbehaving peer. All are off unless `serve` is given --test-faults; then
// each connection's link to its client is wrapped in a FaultyLink, which
// makes them around the connection's own work.
//
// A selector names the requests a fault applies to:
//   "*"       every request;
//   "CODE"    every request of that transaction code;
//   "CODE/K"  only the K-th request of that code the server receives
//             (counted from 1 over all connections), so a fault can be made
//             to happen once, e.g. to test a reconnection.
//
// Faults on a request (the first rule that matches wins, in this order):
//   close SEL       close the connection instead of answering;
//   withhold SEL    read the request and never answer it;
//   error SEL=ERR   answer "E" with error code ERR instead of serving it;
//   delay SEL=MS    serve it, and send the answer MS milliseconds later;
//   double SEL      send the answer twice in one write;
//   oversized SEL   instead of the answer, a header announcing 16385 bytes;
//   corrupt SEL     instead of the answer, a packet of the same code whose
//                   information does not expand.
// Faults on the bytes written:
//   close-after-bytes N   close each connection once N bytes were written to
//                         it (an answer may be cut in the middle);
//   split-writes A,B,...  write in chunks of A, then B, ... bytes (cycling; 0
//                         = all that is queued), pausing between chunks, and
//                         starting again at A whenever everything is out;
//   write-pause-ms MS     the pause between chunks (default 10);
//   rate BPS              at most BPS bytes per second.
// Faults on transfer connections (the raw bytes of a file):
//   cut-upload N,M,...    the first upload stops reading and closes its
//                         connection after receiving N bytes, the second
//                         after M, ...; later uploads are not cut;
//   cut-download N,M,...  the same for downloads, after writing the bytes;
//   transfer-rate BPS     raw bytes move at most BPS bytes per second on
//                         each transfer connection;
//   flip-upload OFFSET    the byte at OFFSET of every uploaded file is stored
//                         inverted;
//   flip-download OFFSET  the byte at OFFSET of every downloaded file is sent
//                         inverted.
// A withhold rule naming 2084 or 2085 also withholds the server's upload
// acknowledgement or download control packet (counted by the server's own
// packets of that code); "*" never does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

#include "server/client_link.h"

namespace velmar::server {

struct RequestSelector {
  int code = 0;        // 0 = every code
  std::uint64_t nth = 0;  // 0 = every request of the code

  bool operator==(const RequestSelector&) const = default;
};

// Throws std::invalid_argument with a message for the command line.
RequestSelector parseRequestSelector(std::string_view text);

enum class RequestFault { None, Close, Withhold, Error, Oversized, Corrupt, Delay, Double };

struct RequestFaultDecision {
  RequestFault fault = RequestFault::None;
  int value = 0;  // the error code, or the delay in milliseconds
};

// The fault rules of a server and their counts, shared by its connections.
class FaultHooks {
 public:
  bool enabled = false;  // --test-faults: the connections' links are wrapped

  // Adds a rule from its command-line form: `kind` is one of close,
  // withhold, error, oversized, corrupt, delay, double and `argument` its
  // value ("SEL" or "SEL=N"). Throws std::invalid_argument.
  void addRequestRule(std::string_view kind, std::string_view argument);

  std::optional<std::uint64_t> closeAfterBytes;
  std::vector<std::size_t> splitWrites;  // empty = write as much as the socket takes
  int writePauseMs = 10;
  std::uint64_t bytesPerSecond = 0;  // 0 = no limit

  bool shapesWrites() const { return !splitWrites.empty() || bytesPerSecond > 0; }

  std::vector<std::uint64_t> cutUploads;
  std::vector<std::uint64_t> cutDownloads;
  std::uint64_t transferBytesPerSecond = 0;  // 0 = no limit
  std::optional<std::uint64_t> flipUpload;
  std::optional<std::uint64_t> flipDownload;

  // Counts a request of `code` and says which fault, if any, to make.
  RequestFaultDecision onRequest(int code);

  // Counts a transfer starting and gives the bytes after which it is cut.
  std::optional<std::uint64_t> onUploadStart();
  std::optional<std::uint64_t> onDownloadStart();

  // Counts a packet the server sends of its own (2084, 2085) and says
  // whether to withhold it.
  bool withholdsPacket(int code);

 private:
  struct Rule {
    RequestFault fault;
    RequestSelector selector;
    int value;
  };
  std::vector<Rule> v_Rules;
  std::map<int, std::uint64_t> v_Received;
  std::map<int, std::uint64_t> v_Sent;
  std::uint64_t v_Uploads = 0;
  std::uint64_t v_Downloads = 0;
};

// A connection's link that makes the faults of `faults` around another link.
class FaultyLink : public ClientLink {
 public:
  FaultyLink(std::unique_ptr<ClientLink> inner, FaultHooks& faults, LinkOwner& owner);

  void request(std::uint16_t code, const std::function<void()>& serve) override;
  void answer(std::uint16_t code, std::vector<std::uint8_t> bytes) override;
  void control(std::uint16_t code, std::vector<std::uint8_t> bytes) override;
  LinkIo send(std::span<const std::uint8_t> waiting) override;
  LinkIo receive(std::span<std::uint8_t> into) override;
  void uploadStarts() override;
  void downloadStarts() override;
  LinkIo receiveUpload(std::span<std::uint8_t> into, std::int64_t fileOffset) override;
  LinkIo sendDownload(int fd, std::int64_t offset, std::size_t size) override;

 private:
  // The raw transfer in progress.
  struct Transfer {
    std::optional<std::uint64_t> cutAfter;
    std::uint64_t moved = 0;
    std::chrono::steady_clock::time_point started;
  };
  void startTransfer(std::optional<std::uint64_t> cutAfter);
  // Bytes the transfer may move now (at most `want`), after closing the
  // connection when its cut is reached; 0 also when the rate holds it back,
  // which arms the timer that resumes it.
  std::size_t transferAllowance(std::size_t want, const char* direction);
  std::size_t nextChunk(std::size_t waiting);

  std::unique_ptr<ClientLink> v_Inner;
  FaultHooks& v_Faults;
  LinkOwner& v_Owner;
  RequestFaultDecision v_Answer;  // what to do to the answer of the request being served
  QObject v_Delays;               // context of delayed answers: they die with the link
  // Shaped writes.
  QTimer v_PauseTimer;            // between chunks
  std::uint64_t v_Written = 0;
  std::size_t v_ChunkLeft = 0;    // bytes left in the current chunk
  std::size_t v_ChunkIndex = 0;   // position in the chunk sizes
  // Transfers.
  QTimer v_RateTimer;             // resumes a transfer slowed by the rate
  Transfer v_Transfer;
  std::vector<std::uint8_t> v_FlipBuffer;  // download bytes that go through memory to change one
};

}  // namespace velmar::server
