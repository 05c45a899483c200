#pragma once
// The work file of one ciphered entry: "~Hk$" + millisecond tick + "_" +
// a number below 1000 + ".tmp" in the per-user temporary folder, created
// exclusively with mode 0600 and deleted when the object goes away.

#include <memory>
#include <string>

#include "common/byte_streams.h"

namespace velmar {

class HkTempFile {
 public:
  // An empty folder means the per-user temporary folder.
  explicit HkTempFile(const std::string& folder);
  ~HkTempFile();
  HkTempFile(const HkTempFile&) = delete;
  HkTempFile& operator=(const HkTempFile&) = delete;

  FdStream& stream() { return *stream_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<FdStream> stream_;
};

}  // namespace velmar
