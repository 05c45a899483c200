/*
 * Seals and opens the cipher keys of stored packages with AES-256-GCM under a 32-byte key read
 * from the data directory's "file-key", which the constructor makes when it is missing. Sealed
 * text is the prefix followed by the hex of nonce, ciphertext and tag. Each seal or open builds
 * its own cipher context, freed when the call ends, and uses only the key read at construction.
 */
#include "server/cipher_key_vault.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "common/integrity.h"
#include "server/secure_random.h"
#include "server/store_error.h"

namespace velmar::server {

namespace {

using Kind = StoreError::Kind;

// open rejects any sealed text that does not start with this prefix.
constexpr std::string_view c_Prefix = "v1:";
constexpr std::size_t c_NonceSize = 12;
constexpr std::size_t c_TagSize = 16;

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& path, int error) {
  throw StoreError(Kind::Failed, what + " " + path.string() + ": " + std::strerror(error));
}

// Returns false only when the file does not exist; any other open error or a read of fewer than 32
// bytes throws.
bool readKey(const std::filesystem::path& path, std::array<unsigned char, 32>& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    failed("cannot open", path, errno);
  }
  const ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(key.size()))
    throw StoreError(Kind::Failed, path.string() + " is not a key of " + std::to_string(key.size()) + " bytes");
  return true;
}

// Writes a new key under a temporary name and links it into place, so that
// two threads or processes making it at once end up with the same key.
void makeKey(const std::filesystem::path& path) {
  std::string temporary = path.string() + ".";
  for (unsigned char b : randomBytes(8)) temporary += f_Hex2(b);
  // The random suffix and O_EXCL keep two makers from sharing one temporary file; mode 0600 keeps
  // the key owner-only.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) failed("cannot create", temporary, errno);
  const auto bytes = randomBytes(32);
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it.
  const int error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    failed("cannot write", temporary, error);
  }
  // EEXIST means another maker placed its key first; that key is kept and this one is dropped. The
  // temporary name is unlinked either way.
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked) failed("cannot create", path, linkError);
}

// Frees the OpenSSL context on every path out of seal and open, including throws.
struct CipherContext {
  CipherContext() : ctx(EVP_CIPHER_CTX_new()) {
    if (!ctx) throw StoreError(Kind::Failed, "no memory for a cipher");
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  EVP_CIPHER_CTX* ctx;
};

}  // namespace

CipherKeyVault::CipherKeyVault(const std::filesystem::path& dataDir) {
  const auto path = dataDir / "file-key";
  if (!readKey(path, v_Key)) {
    makeKey(path);
    // The key is read back rather than taken from the bytes written, so the key that won the link
    // race is the one used.
    readKey(path, v_Key);
  }
}

std::string CipherKeyVault::seal(std::string_view key) const {
  if (key.empty()) return {};
  const auto nonce = randomBytes(c_NonceSize);
  // Layout is nonce, ciphertext of the key's length, then tag: a 16-byte key gives 12 + 16 + 16 =
  // 44 bytes, or 88 hex digits after the prefix.
  std::vector<unsigned char> out(c_NonceSize + key.size() + c_TagSize);
  std::memcpy(out.data(), nonce.data(), c_NonceSize);
  CipherContext c;
  int length = 0;
  int tail = 0;
  // GCM adds no padding, so the ciphertext is key.size() bytes and the tag is written right after
  // it.
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, v_Key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(c.ctx, out.data() + c_NonceSize, &length, reinterpret_cast<const unsigned char*>(key.data()),
                        static_cast<int>(key.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, out.data() + c_NonceSize + length, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(c_TagSize),
                          out.data() + c_NonceSize + key.size()) != 1)
    throw StoreError(Kind::Failed, "cannot seal a cipher key");
  std::string text(c_Prefix);
  for (unsigned char b : out) text += f_Hex2(b);
  return text;
}

std::string CipherKeyVault::open(std::string_view sealed) const {
  if (sealed.empty()) return {};
  const auto bad = [] { return StoreError(Kind::Invalid, "a stored cipher key cannot be opened"); };
  if (sealed.substr(0, c_Prefix.size()) != c_Prefix) throw bad();
  const std::string_view hex = sealed.substr(c_Prefix.size());
  // At least nonce plus tag bytes are required; exactly 28 bytes opens to an empty key.
  if (hex.size() % 2 != 0 || hex.size() / 2 < c_NonceSize + c_TagSize) throw bad();
  std::vector<unsigned char> in(hex.size() / 2);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string pair(hex.substr(2 * i, 2));
    // Pairs are checked before stoi, so stoi never sees a non-hex digit.
    if (pair.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) throw bad();
    in[i] = static_cast<unsigned char>(std::stoi(pair, nullptr, 16));
  }
  const std::size_t size = in.size() - c_NonceSize - c_TagSize;
  std::string key(size, '\0');
  CipherContext c;
  int length = 0;
  int tail = 0;
  // The tag is set before the final step, which fails when it does not match (another data
  // directory's key or altered text); that failure is reported as Invalid.
  if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, v_Key.data(), in.data()) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(key.data()), &length, in.data() + c_NonceSize,
                        static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(c_TagSize),
                          in.data() + c_NonceSize + size) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(key.data()) + length, &tail) != 1)
    throw bad();
  return key;
}

}  // namespace velmar::server
