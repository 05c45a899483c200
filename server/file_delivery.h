#pragma once
// Delivering a local file into the store as if a user had sent it: the
// administrator's way to put files in mailboxes (and the tests' and
// benchmarks'). The bytes are stored as they are (package type 0 travels
// uncompressed when its sender could not compress it, and the receiving
// client takes it so), made durable before the row that names them is
// committed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace velmar::server {

struct LocalDelivery {
  std::string context;
  std::string sender;     // a user code or alternative login
  std::string addressee;  // a user, group or alternative login
  std::filesystem::path file;
  std::string subject;
};

// Stores `copies` copies of the file, each a stored file of its own, and
// delivers them to the addressee's recipients, all in one transaction;
// returns their ISNs. Throws StoreError: NotFound for an unknown context,
// sender or addressee; Invalid for a name or subject the wire cannot carry;
// Failed when the file cannot be read or stored (nothing is delivered then).
std::vector<std::int32_t> deliverLocalFile(Store& store, const LocalDelivery& delivery, int copies = 1);

}  // namespace velmar::server
