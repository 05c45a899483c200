#pragma once
// Temporary folders for tests and test helpers, and whole-file reads and
// writes.
//
//   class FileRoutines : public ::testing::Test, protected velmar::test::TempFolder {};  // one per test
//   velmar::test::TempFolder dir;  // or one held for as long as needed
//   dir.path() / "a.txt", dir.path("a.txt"), dir.write("sub/a.txt", "bytes")

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmar::test {

// The whole content of a file ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as the whole content of `file`, making its folders.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A fresh private folder under `base` (the system's temporary folder by
// default), removed with everything in it when the object goes, folders a
// test made unreadable or read-only included.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "velmar-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder in " + base.string());
    root_ = pattern;
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A folder is opened after it is visited, so opening it up here lets
    // the walk go in. Links are not followed out of the folder.
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(root_, walk); !walk && it != fs::recursive_directory_iterator();
         it.increment(walk))
      if (!it->is_symlink(ignored) && it->is_directory(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself.
  const std::filesystem::path& path() const { return root_; }
  // A name inside it.
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
  // Writes a file inside it (folders made as needed); returns its name.
  std::string write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = root_ / relative;
    writeFile(file, content);
    return file.string();
  }
  static std::string read(const std::filesystem::path& file) { return readFile(file); }

 private:
  std::filesystem::path root_;
};

}  // namespace velmar::test
