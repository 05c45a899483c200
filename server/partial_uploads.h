#pragma once
// Uploads that never finished: their rows and partial files, listed and
// purged by the administration commands and, past their expiry, by the
// server at start and once a day. And the free-space check that refuses a
// transmission whose announced size the data folder cannot hold while
// keeping a reserve for the store's own writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/store.h"

namespace velmar::server {

struct PartialUpload {
  std::int64_t id = 0;
  std::string context;
  std::string user;
  std::string fileName;  // the original name the sender gave
  std::int64_t bytesHeld = 0;
  double ageDays = 0;    // since the last step of its transmission
};

std::vector<PartialUpload> partialUploads(Store& store);

struct PartialPurge {
  // A user's uploads only ("" for any user): context and user code.
  std::string context;
  std::string user;
  std::optional<double> olderThanDays;  // only those idle for longer
  std::set<std::int64_t> keep;          // uploads receiving bytes right now
};

// Removes the rows and files the filter selects; returns what was removed.
std::vector<PartialUpload> purgePartialUploads(Store& store, const PartialPurge& purge);

// Bytes the file system of `folder` offers to the server; -1 when unknown.
std::int64_t freeBytes(const std::filesystem::path& folder);

// True when `bytes` more fit in `folder` leaving `reserve` bytes free.
bool roomFor(const std::filesystem::path& folder, std::int64_t bytes, std::int64_t reserve);

}  // namespace velmar::server
