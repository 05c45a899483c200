#pragma once
// Files age per context: after the context's number of days since entry a
// file passes to the old area (old-files queries list it, current ones no
// longer do), later to purge (removal kind 2, by no one, at the time aging
// ran), and later still its stored bytes are discarded (receiving it then
// answers 131). A number of 0 days leaves that step out. Aging runs when
// the server starts, once a day while it serves, and by the administration
// command "age".

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/store.h"

namespace velmar::server {

struct AgingDays {
  std::int64_t old = 0;
  std::int64_t purge = 0;
  std::int64_t discard = 0;

  bool operator==(const AgingDays&) const = default;
};

// Throws StoreError (NotFound) for an unknown context, (Invalid) for a
// negative number.
void setAgingDays(Store& store, std::string_view context, const AgingDays& days);
AgingDays agingDays(Store& store, std::string_view context);

struct AgingResult {
  std::int64_t madeOld = 0;    // deliveries that passed to the old area
  std::int64_t purged = 0;     // deliveries that passed to purge
  std::int64_t discarded = 0;  // files whose stored bytes were discarded
};

// Ages every context's files as of `now` (a TDateTime), in one transaction;
// the stored bytes are removed after it commits.
AgingResult ageFiles(Store& store, double now);

}  // namespace velmar::server
