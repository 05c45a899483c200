/*
 * Hashes and verifies logon passwords with scrypt through OpenSSL's EVP_KDF. hashPassword and
 * verifyPassword both derive through the one scrypt helper, so a hash made with some cost verifies
 * with the same cost read back from the stored record. spendVerificationTime runs the same
 * derivation, with its result discarded, to match the time of a real check.
 */
#include "server/password_hash.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>
#include <string>
#include <stdexcept>

#include "server/secure_random.h"

namespace velmar::server {

namespace {

// A 16-byte random salt and a 32-byte derived hash for each new record.
constexpr std::size_t c_SaltSize = 16;
constexpr std::size_t c_HashSize = 32;

bool scrypt(std::string_view password, const std::vector<unsigned char>& salt, std::uint64_t n,
            std::uint32_t r, std::uint32_t p, std::vector<unsigned char>& out) {
  // An empty salt or an empty output buffer is refused before OpenSSL is called.
  if (salt.empty() || out.empty()) return false;
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr),
                                                        &EVP_KDF_free);
  if (!kdf) return false;
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                &EVP_KDF_CTX_free);
  if (!ctx) return false;
  // Room for what N and r ask (128·r·N) plus slack; refuses absurd stored values.
  std::uint64_t maxmem = 1ull << 30;
  // The KDF's HMAC pads its key with zeros, so "pw" and "pw\0" would give
  // the same hash. The input is the password as the logon record carries it,
  // a length byte then the bytes, which tells them apart.
  if (password.size() > 255) return false;
  // "pw" becomes the length byte 2 followed by 'p' and 'w'.
  std::string input(1, static_cast<char>(password.size()));
  input.append(password);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, input.data(), input.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()),
                                        salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end()};
  // Succeeds only when OpenSSL derives with every parameter; refused parameters give false.
  return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

}  // namespace

PasswordHash hashPassword(std::string_view passwordBytes, const ScryptCost& cost) {
  PasswordHash h;
  h.v_N = cost.n;
  h.v_R = cost.r;
  h.v_P = cost.p;
  h.v_Salt = randomBytes(c_SaltSize);
  h.v_Hash.resize(c_HashSize);
  // A derivation failure throws instead of returning a hash that could never verify.
  if (!scrypt(passwordBytes, h.v_Salt, h.v_N, h.v_R, h.v_P, h.v_Hash))
    throw std::runtime_error("password hashing failed (scrypt refused the parameters)");
  return h;
}

bool verifyPassword(const PasswordHash& stored, std::string_view passwordBytes) {
  // Any KDF name other than scrypt, or a record with no hash, never verifies.
  if (stored.v_Kdf != "scrypt" || stored.v_Hash.empty()) return false;
  // The output is as long as the stored hash, so the constant-time comparison covers equal
  // lengths.
  std::vector<unsigned char> computed(stored.v_Hash.size());
  if (!scrypt(passwordBytes, stored.v_Salt, stored.v_N, stored.v_R, stored.v_P, computed)) return false;
  return CRYPTO_memcmp(computed.data(), stored.v_Hash.data(), computed.size()) == 0;
}

void spendVerificationTime(std::string_view passwordBytes, const ScryptCost& cost) {
  // A fixed salt is enough here, since the derived bytes are discarded and only the time spent
  // matters.
  static const std::vector<unsigned char> salt(c_SaltSize, 0x5A);
  std::vector<unsigned char> discarded(c_HashSize);
  scrypt(passwordBytes, salt, cost.n, cost.r, cost.p, discarded);
}

}  // namespace velmar::server
