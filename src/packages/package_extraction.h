#pragma once
// Writes the entries of one extraction below an output folder so that the
// user's files are never left half-done: no link is followed below the
// output folder, each file is written to a temporary file in its own folder
// and renamed into place only when complete and checked, a file it replaces
// is kept aside until the whole extraction succeeds, and a failed
// extraction removes what it wrote and puts the replaced files back.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_streams.h"

namespace velmar {

class PackageExtraction {
 public:
  // Creates the output folder (and missing parents) when needed.
  explicit PackageExtraction(const std::string& outputFolder);
  ~PackageExtraction();  // rolls back unless committed
  PackageExtraction(const PackageExtraction&) = delete;
  PackageExtraction& operator=(const PackageExtraction&) = delete;

  // Creates the folder of these components and its missing parents.
  void makeFolder(const std::vector<std::string>& components, bool readOnly);

  // A file being written: fill stream(), then finish it or let it go.
  class PendingFile {
   public:
    ~PendingFile();
    ByteOutput& stream() { return *stream_; }

   private:
    friend class PackageExtraction;
    int dirFd_ = -1;
    std::string tempName_;
    std::unique_ptr<FdStream> stream_;
  };

  std::unique_ptr<PendingFile> beginFile(const std::vector<std::string>& components);
  // Gives the user's normal mode (write bits removed when read-only) and the
  // modification time when set, then renames it into place.
  void finishFile(std::unique_ptr<PendingFile> file, const std::vector<std::string>& components,
                  bool readOnly, std::optional<std::time_t> modified);

  // Keeps everything: drops the replaced files and marks read-only folders.
  void commit();
  void rollback();

  // Local path of components, for messages.
  std::string localPath(const std::vector<std::string>& components) const;

 private:
  int openFolder(const std::vector<std::string>& components, std::size_t count, bool create);

  struct Written {
    std::vector<std::string> components;
    std::string backupName;  // empty when nothing was replaced
  };
  std::string root_;
  int rootFd_ = -1;
  mode_t fileMode_;
  mode_t folderMode_;
  std::vector<std::vector<std::string>> createdFolders_;
  std::vector<std::vector<std::string>> readOnlyFolders_;
  std::vector<Written> written_;
  bool done_ = false;
};

}  // namespace velmar
