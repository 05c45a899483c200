#pragma once
// Password hashes: scrypt (OpenSSL's EVP_KDF) over exactly the password
// field the client puts in the logon record (its length byte and at most 10
// Windows-1252 bytes), with a random salt per hash. The cost parameters are stored with each hash, so
// raising them later leaves existing hashes verifiable.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::server {

struct PasswordHash {
  std::string v_Kdf = "scrypt";
  std::uint64_t v_N = 0;  // CPU/memory cost (a power of two)
  std::uint32_t v_R = 0;  // block size
  std::uint32_t v_P = 0;  // parallelism
  std::vector<unsigned char> v_Salt;
  std::vector<unsigned char> v_Hash;
};

// N = 2^15, r = 8, p = 1: about 32 MiB and a tenth of a second per logon.
inline constexpr std::uint64_t c_ScryptN = 1u << 15;
inline constexpr std::uint32_t c_ScryptR = 8;
inline constexpr std::uint32_t c_ScryptP = 1;

struct ScryptCost {
  std::uint64_t n = c_ScryptN;
  std::uint32_t r = c_ScryptR;
  std::uint32_t p = c_ScryptP;
};

// A fresh salt and the given cost.
PasswordHash hashPassword(std::string_view passwordBytes, const ScryptCost& cost = {});

// Recomputes with the stored parameters and compares in constant time.
// False for an unknown KDF or parameters the library refuses.
bool verifyPassword(const PasswordHash& stored, std::string_view passwordBytes);

// Does the work of one verification at `cost` and discards it, so that a
// logon for an unknown user takes as long as a wrong password.
void spendVerificationTime(std::string_view passwordBytes, const ScryptCost& cost = {});

}  // namespace velmar::server
