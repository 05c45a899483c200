#pragma once
// What the connections of one server share about transfers: the live
// connections by identifier (a control connection finds the transfer
// connection a request names), the upload each partial file is receiving,
// the sums of uploads that arrived whole, and the receptions a re-logon may
// continue by their restart code. Used on the event loop's thread only.

#include <cstdint>
#include <map>
#include <string>

#include "server/file_transfer_state.h"

namespace velmar::server {

class ServerConnection;

struct TransferRegistry {
  struct Reception {
    std::int64_t userId = 0;
    CurrentReception reception;
  };
  // Restart codes of receptions kept at most; the oldest are forgotten first
  // (a forgotten reception is simply asked for again).
  static constexpr std::size_t c_MaxReceptions = 4096;

  std::map<std::int32_t, ServerConnection*> connections;  // live ones, by identifier
  std::map<std::int64_t, ServerConnection*> uploads;      // partial upload id -> its transfer connection
  std::map<std::int64_t, UploadSums> completeSums;        // partial upload id -> sums of the whole file
  std::map<std::string, Reception> receptions;            // restart code -> reception
  std::map<std::uint64_t, std::string> receptionOrder;    // age -> restart code
  std::uint64_t nextReception = 0;

  void rememberReception(const std::string& code, std::int64_t userId, const CurrentReception& reception) {
    receptions[code] = Reception{userId, reception};
    receptionOrder[nextReception++] = code;
    while (receptionOrder.size() > c_MaxReceptions) {
      receptions.erase(receptionOrder.begin()->second);
      receptionOrder.erase(receptionOrder.begin());
    }
  }
};

}  // namespace velmar::server
