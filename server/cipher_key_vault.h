#pragma once
// Cipher keys of stored packages are kept sealed in the database: the server
// must hand a key to each recipient, so it keeps it, but a copy of the
// database alone (a backup, a leaked file) does not reveal it. Keys are
// sealed with AES-256-GCM under a random key kept in the data directory's
// "file-key" (owner only), made on first use.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::server {

class CipherKeyVault {
 public:
  // Reads the data directory's key, making it when missing. Throws StoreError.
  explicit CipherKeyVault(const std::filesystem::path& dataDir);

  // An empty key stays empty.
  std::string seal(std::string_view key) const;
  // Throws StoreError when `sealed` was not made with this data directory's key.
  std::string open(std::string_view sealed) const;

 private:
  std::array<unsigned char, 32> v_Key{};
};

}  // namespace velmar::server
