#pragma once
// Keeps the bytes a client sends as they arrive, in chunks of any size, and
// cuts its packets out of them with the wire layer's cutPacket. At most one
// header's worth of lookahead and one whole packet are needed; the owner
// bounds how much it lets pile up (see buffered()) and stops reading from
// the connection meanwhile.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/packet_records.h"

namespace velmar::server {

class PacketCutter {
 public:
  enum class Result {
    NeedMore,   // no whole packet yet
    Packet,     // one packet cut (its information area still as sent)
    Oversized,  // the header announces more than 16384 bytes: the stream is out of step
  };

  void append(std::span<const std::uint8_t> bytes);
  // Bytes received and not yet cut into packets.
  std::size_t buffered() const { return v_Bytes.size() - v_Start; }

  // Cuts the next packet into `packet` when it is complete. After Oversized
  // the cutter stays in that state.
  Result next(T_Pacote& packet);

 private:
  std::vector<std::uint8_t> v_Bytes;
  std::size_t v_Start = 0;  // first byte not yet consumed
  bool v_OutOfStep = false;
};

}  // namespace velmar::server
