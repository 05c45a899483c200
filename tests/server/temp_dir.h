/*
 * mkdtemp turns the XXXXXX pattern into a new unique folder, and the destructor deletes the whole
 * tree, ignoring errors through the error_code overload. Copying is deleted, so one object alone
 * removes the folder.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velmar::server::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmar-server-test-XXXXXX").string();
    // mkdtemp rewrites the pattern's buffer in place, which needs the non-const data() of
    // std::string.
    v_Path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(v_Path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return v_Path; }

 private:
  std::filesystem::path v_Path;
};

}  // namespace velmar::server::test
