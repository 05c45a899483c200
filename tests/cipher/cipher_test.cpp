// The entry cipher: the block function and key schedule against OpenSSL's
// Blowfish, and the container against one built independently from
// OpenSSL's block function.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher/bfish4b.h"
#include "cipher/bfish_cbc.h"
#include "cipher/blowfish_tables.h"
#include "common/date_time.h"
#include "cipher/package_key.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// OpenSSL's rounds leave the halves exchanged; ours do not.
void opensslBlock(std::uint32_t& l, std::uint32_t& r, const BF_KEY& key) {
  // BF_encrypt works on a two-word array in place. Reading data[1] into l and data[0] into r
  // undoes OpenSSL's final exchange, so the result can be compared word for word with
  // T_BFish4B::BlowEncrypt on the same tables.
  BF_LONG data[2] = {l, r};
  BF_encrypt(data, &key);
  l = static_cast<std::uint32_t>(data[1]);
  r = static_cast<std::uint32_t>(data[0]);
}

// Our key schedule rebuilt on OpenSSL's block function.
BF_KEY scheduleWithOpenssl(const std::string& key) {
  // BF_KEY is filled by hand from our initial tables instead of through BF_set_key. This lets the
  // test check our schedule against OpenSSL's block function alone.
  BF_KEY k;
  std::copy(kBlowfishInitialP.begin(), kBlowfishInitialP.end(), k.P);
  std::copy(kBlowfishInitialS.begin(), kBlowfishInitialS.end(), k.S);
  std::size_t j = 0;
  // Each of the 18 P words is XORed with four key bytes taken big-endian, cycling through the key.
  // For a one-byte key "k", every P word is XORed with 0x6B6B6B6B. The modulo needs a non-empty
  // key.
  for (auto& word : k.P) {
    std::uint32_t data = 0;
    for (int b = 0; b < 4; ++b, j = (j + 1) % key.size()) data = (data << 8) | static_cast<std::uint8_t>(key[j]);
    word ^= data;
  }
  // l and r start at zero and are never reset. Each encryption both overwrites the next two table
  // words and feeds the following block, so later words depend on earlier replacements. Nine
  // blocks fill P; then 512 blocks fill the 1024 S words, and P must be finished first.
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    opensslBlock(l, r, k);
    k.P[i] = l;
    k.P[i + 1] = r;
  }
  for (int i = 0; i < 1024; i += 2) {
    opensslBlock(l, r, k);
    k.S[i] = l;
    k.S[i + 1] = r;
  }
  return k;
}

TEST(BFish4B, TablesAreThePublishedOnes) {
  // The standard cipher assembled from our tables and block function
  // (halves exchanged, standard schedule) must equal OpenSSL's Blowfish.
  const std::string key = "velmarion chave de teste";
  // Working copies of the initial tables, so the schedule built here does not change the shared
  // constants.
  T_BFish4B::PArray p = kBlowfishInitialP;
  T_BFish4B::SBoxes s = kBlowfishInitialS;
  // Same big-endian, key-cycling XOR as scheduleWithOpenssl, with j carried across all 18 words.
  for (std::size_t i = 0, j = 0; i < 18; ++i) {
    std::uint32_t data = 0;
    for (int b = 0; b < 4; ++b, j = (j + 1) % key.size()) data = (data << 8) | static_cast<std::uint8_t>(key[j]);
    p[i] ^= data;
  }
  // BlowEncrypt followed by a swap gives standard Blowfish, which ends with the halves exchanged.
  // Using it in the schedule too reproduces exactly what BF_set_key computes.
  auto standard = [&](std::uint32_t& l, std::uint32_t& r) {
    T_BFish4B::BlowEncrypt(l, r, s, p);
    std::swap(l, r);
  };
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    standard(l, r);
    p[i] = l;
    p[i + 1] = r;
  }
  for (int i = 0; i < 1024; i += 2) {
    standard(l, r);
    s[i] = l;
    s[i + 1] = r;
  }
  // The reference schedule comes from OpenSSL's own BF_set_key. One block encrypted both ways must
  // agree, and data[0] is compared directly because `standard` already swapped.
  BF_KEY ref;
  BF_set_key(&ref, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  std::uint32_t a = 0x01234567, b = 0x89ABCDEF;
  BF_LONG data[2] = {a, b};
  BF_encrypt(data, &ref);
  standard(a, b);
  EXPECT_EQ(a, data[0]);
  EXPECT_EQ(b, data[1]);
}

TEST(BFish4B, KeyScheduleAndBlockMatchOpensslWithoutHalfSwap) {
  // Three keys are tried: one byte, ten bytes, and a generated package key of 56 characters. This
  // covers wrapping the key many times and barely at all.
  for (const std::string& key : {std::string("k"), std::string("0123456789"), f_ChavePacote()}) {
    SCOPED_TRACE(key);
    T_BFish4B::PArray p;
    T_BFish4B::SBoxes s;
    T_BFish4B::InitBlowFish(key, p, s);
    const BF_KEY ref = scheduleWithOpenssl(key);
    // Both full tables must match element by element, not just one encrypted block.
    EXPECT_TRUE(std::equal(p.begin(), p.end(), ref.P));
    EXPECT_TRUE(std::equal(s.begin(), s.end(), ref.S));
    std::uint32_t l = 0xDEADBEEF, r = 0x00C0FFEE, rl = l, rr = r;
    T_BFish4B::BlowEncrypt(l, r, s, p);
    opensslBlock(rl, rr, ref);
    EXPECT_EQ(l, rl);
    EXPECT_EQ(r, rr);
    // Decrypting with the same tables must restore the original two words exactly.
    T_BFish4B::BlowDecrypt(l, r, s, p);
    EXPECT_EQ(l, 0xDEADBEEFu);
    EXPECT_EQ(r, 0x00C0FFEEu);
  }
  T_BFish4B::PArray p;
  T_BFish4B::SBoxes s;
  // An empty key must throw invalid_argument with this exact text. ADD_FAILURE is reached only if
  // nothing was thrown.
  try {
    T_BFish4B::InitBlowFish("", p, s);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Key must be not null!");
  }
}

// Little-endian read: bytes 01 02 03 04 give 0x04030201. b[3] is cast first so that shifting it by
// 24 stays unsigned.
std::uint32_t le32(const std::uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24; }
// Inverse of le32: writes v as four bytes, lowest byte first.
void putLe(std::uint8_t* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A fixed clock makes the date-time part of the initial vector reproducible, so containers can be
// compared byte for byte.
const std::time_t kFixedTime = 1700000000;

Bytes encryptWith(const std::string& key, const Bytes& plain, std::time_t when = kFixedTime, std::int64_t hint = 0) {
  // The clock callback makes the encryptor use `when` instead of the real time. The hint is passed
  // straight to BLW_CBC_CRYPT.
  T_BfishCBC cbc([when] { return when; });
  cbc.BLW_CBC_INIT(key);
  MemoryInput in(plain);
  MemoryOutput out;
  EXPECT_TRUE(cbc.BLW_CBC_CRYPT(in, out, hint));
  return out.bytes();
}

// The container as the layout describes it, on OpenSSL's block function.
Bytes referenceContainer(const std::string& key, const Bytes& plain) {
  const BF_KEY k = scheduleWithOpenssl(key.substr(0, 56));
  // Initial vector: the left word is the DOS date-time of the fixed clock, the right word is the
  // plaintext length (the hint is 0 here).
  const std::uint32_t ivl = dosDateTimeFromUnix(kFixedTime), ivr = static_cast<std::uint32_t>(plain.size());
  // The pad is taken from the length modulo 32768, then rounded up to 8. For n=13: tail 13, pad 3.
  // For n=0 or 32768: pad 8. For n=40000: tail 7232, a multiple of 8, so pad 8. The pad is always
  // between 1 and 8.
  const std::size_t tail = plain.size() % 32768;
  const std::size_t pad = 8 - tail % 8;
  // The 16-byte header holds: bytes 0..7 the initial vector, 8..9 the tag 01 BF, 10..13 the length
  // little-endian, 14 the pad, and 15 zero.
  Bytes out(16);
  putLe(out.data(), ivl);
  putLe(out.data() + 4, ivr);
  out[8] = 0x01;
  out[9] = 0xBF;
  putLe(out.data() + 10, static_cast<std::uint32_t>(plain.size()));
  out[14] = static_cast<std::uint8_t>(pad);
  Bytes body = plain;
  body.resize(plain.size() + pad, 0);
  // With a pad of 8 the length is a multiple of 8. Only the plaintext is enciphered, and the eight
  // zero pad bytes stay in the clear. Otherwise the whole padded body is enciphered.
  const std::size_t ciphered = pad == 8 ? plain.size() : body.size();
  // CBC: each block is XORed with the previous ciphertext, starting from the initial vector,
  // before the block function runs. Words are read and written little-endian.
  std::uint32_t cl = ivl, cr = ivr;
  for (std::size_t i = 0; i < ciphered; i += 8) {
    cl ^= le32(&body[i]);
    cr ^= le32(&body[i + 4]);
    opensslBlock(cl, cr, k);
    putLe(&body[i], cl);
    putLe(&body[i + 4], cr);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(BfishCBC, KnownAnswersForTheEdgeLengths) {
  const std::string key = "Chave de 56 caracteres para o teste do container CBC!!xx-ignored";
  // The fixed seed makes the plaintext the same on every run.
  std::mt19937 rng(1);
  // The lengths cover: empty, a short block needing pad 3, exactly one 32768 chunk, and a length
  // running past one chunk.
  for (std::size_t n : {std::size_t{0}, std::size_t{13}, std::size_t{32768}, std::size_t{40000}}) {
    SCOPED_TRACE(n);
    Bytes plain(n);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    const Bytes container = encryptWith(key, plain);
    EXPECT_EQ(container, referenceContainer(key, plain));
    // The pad is read back from header byte 14 and accounts for the exact container size.
    const std::size_t pad = container[14];
    EXPECT_EQ(container.size(), 16 + n + pad);
    if (n == 0 || n == 32768) {
      EXPECT_EQ(pad, 8u);
      EXPECT_EQ(Bytes(container.end() - 8, container.end()), Bytes(8, 0));  // pad in the clear
    }
    if (n == 13) {
      EXPECT_EQ(pad, 3u);
    }

    // The decryptor gets no clock, because decryption takes the vector from the header. size and
    // hint start at -1 so that a value never written would show.
    T_BfishCBC cbc;
    cbc.BLW_CBC_INIT(key);
    MemoryInput in(container);
    MemoryOutput out;
    std::int64_t size = -1, hint = -1;
    ASSERT_TRUE(cbc.BLW_CBC_DECRYPT(in, out, size, hint));
    EXPECT_EQ(size, static_cast<std::int64_t>(n));
    EXPECT_EQ(hint, static_cast<std::int64_t>(n));
    // Decrypted output still carries the pad bytes; only the first n bytes are compared with the
    // plaintext.
    ASSERT_EQ(out.bytes().size(), n + pad);
    EXPECT_EQ(Bytes(out.bytes().begin(), out.bytes().begin() + static_cast<std::ptrdiff_t>(n)), plain);
  }
}

TEST(BfishCBC, InitialVectorFollowsClockAndHint) {
  const Bytes plain(100, 7);
  const Bytes a = encryptWith("k", plain, kFixedTime);
  // Two seconds rather than one, because DOS time keeps only two-second steps. The body differs
  // too, because CBC chains every block from the changed vector.
  const Bytes b = encryptWith("k", plain, kFixedTime + 2);
  EXPECT_NE(a, b);
  EXPECT_NE(Bytes(a.begin() + 16, a.end()), Bytes(b.begin() + 16, b.end()));
  const Bytes c = encryptWith("k", plain, kFixedTime, 12345);
  // A non-zero hint replaces the length in the vector's right word, header bytes 4..7.
  EXPECT_EQ(le32(&c[4]), 12345u);
}

TEST(BfishCBC, MalformedContainersAreRefused) {
  // A 50-byte plaintext gives pad 6 and a 72-byte container. Each case corrupts one part of it.
  const Bytes good = encryptWith("k", Bytes(50, 1));
  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  };
  Bytes tag = good;
  tag[8] ^= 1;
  Bytes pad0 = good;
  pad0[14] = 0;
  Bytes pad9 = good;
  pad9[14] = 9;
  Bytes longer = good;
  // A length of 200 claims more than the 56 body bytes present.
  longer[10] = 200;
  Bytes negative = good;
  // Setting the top bit of the length's highest byte makes it negative when read as signed 32
  // bits.
  negative[13] = 0x80;
  const char* size = "Descriptografia: Tamanho de dados de entrada inválido";
  // Pad values 0 and 9 fall outside 1..8. Every case except the tag is refused with the same size
  // message.
  const Case cases[] = {
      {"tag", tag, "Dado encriptado não compatível com esta versão"},
      {"short header", Bytes(good.begin(), good.begin() + 15), size},
      {"truncated", Bytes(good.begin(), good.end() - 1), size},
      {"pad 0", pad0, size},
      {"pad 9", pad9, size},
      {"length beyond data", longer, size},
      {"negative length", negative, size},
  };
  // A fresh decryptor per case, so an earlier failure cannot affect the next one. Returning
  // without a throw is reported as "accepted".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    T_BfishCBC cbc;
    cbc.BLW_CBC_INIT("k");
    MemoryInput in(c.data);
    MemoryOutput out;
    std::int64_t n = 0, hint = 0;
    try {
      cbc.BLW_CBC_DECRYPT(in, out, n, hint);
      ADD_FAILURE() << "accepted";
    } catch (const ECipherError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A stream whose reads or writes fail, as a full disk or a bad sector does.
struct FailingOutput : ByteOutput {
  // Every write throws; position and seek do nothing, so the only failure comes from writing.
  void write(const std::uint8_t*, std::size_t) override { throw StreamWriteError("disco cheio"); }
  std::int64_t position() const override { return 0; }
  void seek(std::int64_t) override {}
};

TEST(BfishCBC, WriteFailureGoesToOnErrorOrRaises) {
  const Bytes plain(10, 1);
  T_BfishCBC cbc;
  cbc.BLW_CBC_INIT("k");
  MemoryInput in(plain);
  FailingOutput out;
  // With no OnError set, the stream error surfaces as ECipherError, its text prefixed with "Erro
  // de gravação: ".
  try {
    cbc.BLW_CBC_CRYPT(in, out);
    ADD_FAILURE();
  } catch (const ECipherError& e) {
    EXPECT_STREQ(e.what(), "Erro de gravação: disco cheio");
  }
  int calls = 0;
  // Once OnError is set, the same failure calls it exactly once, and BLW_CBC_CRYPT returns false
  // instead of throwing.
  cbc.OnError = [&](T_BfishCBC& c) {
    ++calls;
    EXPECT_EQ(c.MsgErro(), "Erro de gravação: disco cheio");
  };
  EXPECT_FALSE(cbc.BLW_CBC_CRYPT(in, out));
  EXPECT_EQ(calls, 1);
}

TEST(PackageKey, FiftySixCharactersFrom32To125) {
  std::vector<int> seen(128, 0);
  // 200 keys of 56 characters each; every character must fall in 32..125, and each is counted by
  // its code.
  for (int i = 0; i < 200; ++i) {
    const std::string key = f_ChavePacote();
    ASSERT_EQ(key.size(), 56u);
    for (char c : key) {
      ASSERT_GE(c, 32);
      ASSERT_LE(c, 125);
      seen[static_cast<unsigned char>(c)]++;
    }
  }
  // 11200 draws over 94 codes: every code shows up.
  for (int c = 32; c <= 125; ++c) EXPECT_GT(seen[c], 0) << c;
  // Two keys drawn one after the other must differ.
  EXPECT_NE(f_ChavePacote(), f_ChavePacote());
}

}  // namespace
}  // namespace velmar
