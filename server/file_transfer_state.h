#pragma once
// What a session knows about the transmission or reception it is running,
// and the running sums of uploaded bytes. A transfer request (2086, 2087)
// is served only for the session's current transmission or reception, so a
// client never names a file of the server's by path.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmar::server {

// Set by a 2004 "5" answered "0" (or by a logon carrying its restart code).
struct CurrentTransmission {
  std::int64_t partialId = 0;  // partial_uploads row
  std::string restartCode;
  std::string storedName;
  std::int32_t isn = 0;
};

// Set by a 2013 "0" answered "0".
struct CurrentReception {
  std::int32_t isn = 0;
  std::string storedName;
  std::string restartCode;
};

// The file checksum and CRC-32 of the bytes of a file from its start,
// computed as they arrive so that the final check need not read the file
// again.
struct UploadSums {
  std::int64_t size = 0;
  std::uint32_t checksum = 0;  // s xor (b[k] * k mod 2^32), k counted from 1
  std::uint32_t crc32 = 0;     // of the bytes so far (complemented form)

  void add(const std::uint8_t* bytes, std::size_t count);
};

}  // namespace velmar::server
