/*
 * Tests the binary record codec. encodeRecord writes a record into exactly wireSize<R> bytes at
 * the offsets WireLayout<R>::fields declares, and decodeRecord reads them back. Integers are
 * little-endian and the SOCKS4 port and address big-endian; booleans take one byte, and short
 * strings are a length byte plus Windows-1252 characters. Decoding reads missing input bytes as
 * zero and ignores extra ones. payloadAs, setPayload and makeTransacao move records through a
 * T_RegTransacao's information area, bounded by v_TamInfo.
 */
#include "wire/wire_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/windows1252.h"
#include "wire/wire_records.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A value for a field of `width` bytes whose every wire byte is non-zero, so
// that the encoded field shows exactly where it lands.
template <class M>
void fillSample(M& v, std::size_t width, unsigned seed) {
  // Each sample byte is 0x11 times a number from 1 to 15, so it is never zero; with seed 1, byte 0
  // is 0x22 and byte 14 is 0x11.
  auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>(0x11 * ((seed + k) % 15 + 1)); };
  if constexpr (std::is_same_v<M, bool>) {
    v = true;
  } else if constexpr (std::is_same_v<M, char>) {
    v = static_cast<char>('A' + seed % 26);
  } else if constexpr (std::is_enum_v<M>) {
    // 1 or 2, never zero, so the enumeration byte is non-zero.
    v = static_cast<M>(1 + seed % 2);
  } else if constexpr (std::is_integral_v<M>) {
    std::make_unsigned_t<M> u = 0;
    // Builds the value low byte first, each byte a non-zero sample byte.
    for (std::size_t k = 0; k < sizeof(M); ++k) u = static_cast<decltype(u)>(u | static_cast<decltype(u)>(byteAt(k)) << (8 * k));
    v = static_cast<M>(u);
  } else if constexpr (std::is_same_v<M, double>) {
    // With 0x40 as the top byte the exponent stays in range, and the seven lower bytes are all
    // non-zero.
    std::uint64_t u = 0x40;  // keeps the value finite
    for (std::size_t k = 0; k < 7; ++k) u = (u << 8) | byteAt(k);
    v = std::bit_cast<double>(u);
  } else if constexpr (std::is_same_v<M, std::string>) {
    v.clear();
    // width - 1 characters alternating a letter and ç, which is a single Windows-1252 byte, so a
    // string of capacity width - 1 is filled to its last byte; with seed 0 and width 6 this gives
    // "açcçe".
    for (std::size_t k = 0; k + 1 < width; ++k) v += (k % 2) ? std::string("\u00E7") : std::string(1, static_cast<char>('a' + (seed + k) % 26));
  } else if constexpr (requires { v.size(); requires WireRecord<std::remove_cvref_t<decltype(v[0])>>; }) {
    // An array of records splits the width evenly, so each element fills its own share with its
    // own seed.
    for (std::size_t k = 0; k < v.size(); ++k) fillSample(v[k], width / v.size(), seed + k);
  } else if constexpr (requires { v.fill(0); v.size(); }) {
    // Other arrays get 0x0101 times a sample byte, so two-byte elements have both bytes non-zero
    // and byte elements keep the sample byte.
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<std::remove_reference_t<decltype(v[k])>>(0x0101 * byteAt(k));
  } else {
    // Any other type is a record: each field is filled through its member pointer, with that
    // field's width and a seed of its own.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (fillSample(v.*(std::get<I>(WireLayout<M>::fields).member), std::get<I>(WireLayout<M>::fields).size, seed + I), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(WireLayout<M>::fields)>>>{});
  }
}

template <class R, std::size_t I>
void checkFieldLandsInPlace() {
  constexpr const auto& f = std::get<I>(WireLayout<R>::fields);
  SCOPED_TRACE(std::string(WireLayout<R>::name) + "." + std::string(f.name));
  R rec{};
  fillSample(rec.*(f.member), f.size, I + 1);
  const Bytes bytes = encodeRecord(rec);
  // The encoding always has the record's full wire size, whatever field is set.
  ASSERT_EQ(bytes.size(), wireSize<R>);
  for (std::size_t b = 0; b < bytes.size(); ++b)
    if (b < f.offset || b >= f.offset + f.size) {
      ASSERT_EQ(bytes[b], 0) << "byte " << b << " outside the field";
    }
  EXPECT_NE(bytes[f.offset], 0);
  EXPECT_NE(bytes[f.offset + f.size - 1], 0);
  EXPECT_TRUE(decodeRecord<R>(bytes) == rec);
}

TEST(WireFormat, EveryFieldEncodesIntoItsOwnBytesAndBack) {
  // forEachWireRecordType calls this lambda once per record type, with the type as template
  // argument; the fold below runs the check for every field index.
  forEachWireRecordType([]<class R>() {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (checkFieldLandsInPlace<R, I>(), ...);
    }(std::make_index_sequence<wire_detail::fieldCount<R>>{});
    R full{};
    // Then every field at once, which fails if one field's bytes overwrite another's.
    fillSample(full, wireSize<R>, 3);
    EXPECT_TRUE(decodeRecord<R>(encodeRecord(full)) == full) << WireLayout<R>::name;
  });
}

TEST(WireFormat, IntegersAreLittleEndianAndSocksFieldsBigEndian) {
  T_RespInfoArquivo r;
  r.v_HandleArquivo = -2;
  r.v_LowTamArquivo = 0x04030201;
  r.v_DataArquivo = 0x5A2B6C3D;
  r.v_AtribArquivo = 0x20;
  r.v_HighTamArquivo = 1;
  // -2 in two's complement is FE FF FF FF. Each four-byte value goes low byte first, so 0x04030201
  // becomes 1 2 3 4.
  EXPECT_EQ(encodeRecord(r), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 0x3D, 0x6C, 0x2B, 0x5A, 0x20, 0, 0, 0, 1, 0, 0, 0}));

  T_PedidoSocks4 s;
  s.VN = 4;
  s.CD = 1;
  s.DSTPORT = 0x1F90;     // 8080
  s.DSTIP = 0x7F000001;   // 127.0.0.1
  s.v_Tamanho = 9;
  const Bytes b = encodeRecord(s);
  // The port and address go high byte first, as SOCKS4 carries them, while v_Tamanho at offset 264
  // is little-endian like the rest.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{4, 1, 0x1F, 0x90, 0x7F, 0, 0, 1}));
  EXPECT_EQ(Bytes(b.begin() + 264, b.end()), (Bytes{9, 0, 0, 0}));

  T_InfoMaquina m;
  m.v_VersaoProgRemoto = {3, 1, 0x0102, 0xFFFF};
  m.v_DataHora = 45000.5;
  const Bytes mb = encodeRecord(m);
  // Each of the four version words is little-endian: 0x0102 becomes 2 1.
  EXPECT_EQ(Bytes(mb.begin() + 72, mb.begin() + 80), (Bytes{3, 0, 1, 0, 2, 1, 0xFF, 0xFF}));
  double when;
  std::memcpy(&when, mb.data() + 88, 8);  // the host is little-endian, as the wire
  EXPECT_EQ(when, 45000.5);
}

TEST(WireFormat, ShortStringsAreCutOnWriteAndClampedOnRead) {
  struct Case {
    std::string text;
    Bytes wire;  // length byte and meaningful characters of a string[5]
  } cases[] = {
      {"", {0}},
      {"abc", {3, 'a', 'b', 'c'}},
      {"abcde", {5, 'a', 'b', 'c', 'd', 'e'}},
      {"abcdefgh", {5, 'a', 'b', 'c', 'd', 'e'}},
      {"S\u00E3o Jo\u00E3o", {5, 'S', 0xE3, 'o', ' ', 'J'}},  // cut counts characters, not UTF-8 bytes
      {"\u20AC\u4E2D!", {3, 0x80, '?', '!'}},                 // no byte for the ideogram
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint8_t out[6] = {};
    // Capacity 5: text is cut to five characters, counted after conversion, and nothing is written
    // past them.
    writeShortString(out, 5, c.text);
    EXPECT_EQ(Bytes(out, out + c.wire.size()), c.wire);
    for (std::size_t i = c.wire.size(); i < 6; ++i) EXPECT_EQ(out[i], 0);
  }

  T_RegLogon logon;
  logon.v_Senha = std::string(40, 'x');
  const Bytes b = encodeRecord(logon);
  // Offset 26 is v_Senha's length byte: the 40 characters are cut to the capacity, 10.
  EXPECT_EQ(b[26], 10);  // string[10]
  EXPECT_EQ(decodeRecord<T_RegLogon>(b).v_Senha, std::string(10, 'x'));

  // A length byte past the capacity reads as the capacity; bytes past the
  // length are not part of the text.
  Bytes wire(258, 'z');
  // Offset 2 is v_Descricao's length byte, after the two-byte v_CodErro; 255 equals the capacity,
  // so all 255 characters are read.
  wire[2] = 255;
  EXPECT_EQ(decodeRecord<T_RegErro>(wire).v_Descricao, std::string(255, 'z'));
  Bytes code(26, 'q');
  // 200 exceeds the capacity of 25, so 25 characters are read.
  code[0] = 200;
  EXPECT_EQ(decodeRecord<T_RegCodigo>(code).v_Codigo, std::string(25, 'q'));
  code[0] = 2;
  EXPECT_EQ(decodeRecord<T_RegCodigo>(code).v_Codigo, "qq");
  code[1] = 0xC7;
  // The Windows-1252 byte 0xC7 is decoded to Ç in UTF-8.
  EXPECT_EQ(decodeRecord<T_RegCodigo>(code).v_Codigo, "\u00C7q");
}

TEST(WireFormat, AnyNonZeroBooleanByteIsTrueAndTrueIsWrittenAsOne) {
  for (int v : {0, 1, 2, 0x7F, 0x80, 0xFF}) {
    Bytes wire(51, 0);
    wire[27] = static_cast<std::uint8_t>(v);  // v_Enviar
    const auto p = decodeRecord<T_RegUsrPermissoes>(wire);
    EXPECT_EQ(p.v_Enviar, v != 0) << v;
    // Any non-zero byte reads as true and true is written back as 1, so 2, 0x80 or 0xFF do not
    // survive re-encoding.
    EXPECT_EQ(encodeRecord(p)[27], v != 0 ? 1 : 0) << v;
  }
}

TEST(WireFormat, EnumerationBytesPastTheLastValueAreKeptAndFlagged) {
  Bytes wire(796, 0);
  wire[645] = 3;    // v_TipoCompac = tpPacotePasta
  wire[787] = 200;  // v_TipoArqDownload: no such value
  const auto r = decodeRecord<t_RegArqReceber>(wire);
  EXPECT_EQ(r.v_TipoCompac, t_TipoPacote::tpPacotePasta);
  EXPECT_TRUE(isKnown(r.v_TipoCompac));
  EXPECT_FALSE(isKnown(r.v_TipoArqDownload));
  // Re-encoding gives the input bytes back, including the 200 that isKnown rejects, so an unknown
  // value is kept rather than replaced.
  EXPECT_EQ(encodeRecord(r), wire);
  // Each enumeration is checked against its own range of values.
  EXPECT_FALSE(isKnown(static_cast<T_TipoNode>(28)));
  EXPECT_TRUE(isKnown(T_TipoNode::NodeProdutosGrp));
  EXPECT_FALSE(isKnown(static_cast<t_TipoTxRx>(11)));
  EXPECT_TRUE(isKnown(t_TipoTxRx::txrxDnloadSignature));
}

TEST(WireFormat, ShortInputReadsAsZeroFilled) {
  T_RespLogonOk full;
  fillSample(full, wireSize<T_RespLogonOk>, 1);
  const Bytes b = encodeRecord(full);

  // Cut inside v_GrupoPadraoPermissoes (offset 52, string[25]): its length
  // byte and 7 characters arrive, the other 18 read as zero characters, and
  // everything after it reads as zero.
  const auto part = decodeRecord<T_RespLogonOk>(std::span(b).first(60));
  EXPECT_EQ(part.v_Usuario, full.v_Usuario);
  EXPECT_EQ(part.v_LoginAlternativo, full.v_LoginAlternativo);
  EXPECT_EQ(part.v_GrupoPadraoPermissoes,
            fromWindows1252(std::string(b.begin() + 53, b.begin() + 60) + std::string(18, '\0')));
  EXPECT_FALSE(part.v_Administrador);
  EXPECT_EQ(part.v_InfoTxRx, t_InfoTxRx{});
  EXPECT_EQ(part.v_LimiteTamArqFragmentar, 0);
  EXPECT_FALSE(part.v_Aprovador);

  // An empty input decodes to the default record.
  EXPECT_TRUE(decodeRecord<T_RespLogonOk>({}) == T_RespLogonOk{});
  // Bytes past the record are ignored.
  Bytes longer = b;
  longer.resize(b.size() + 100, 0xFF);
  // The 0xFF bytes past the 568-byte record do not reach any field.
  EXPECT_TRUE(decodeRecord<T_RespLogonOk>(longer) == full);
}

TEST(WireFormat, AnswerPayloadBeyondItsLengthReadsAsZero) {
  T_RegTransacao t;
  t.v_Informacao.fill(0xAB);  // stale bytes of an earlier, longer answer
  t.v_TipoReg = '0';
  t.v_TamInfo = 4;
  std::memset(t.v_Informacao.data(), 0, 4);
  t.v_Informacao[0] = 7;
  // payloadAs reads only the v_TamInfo bytes: the first four give handle 7, and the stale 0xAB
  // bytes after them read as zero.
  const auto r = payloadAs<T_RespInfoArquivo>(t);
  EXPECT_EQ(r.v_HandleArquivo, 7);
  EXPECT_EQ(r.v_LowTamArquivo, 0u);
  EXPECT_EQ(r.v_HighTamArquivo, 0u);

  t.v_TamInfo = 65535;  // never past the area
  EXPECT_EQ(validInformacao(t).size(), kInfoAreaSize);
}

TEST(WireFormat, RequestsCarryTheWholeRecord) {
  T_RegTransacao t;
  t.v_Informacao.fill(0xAB);
  // setPayload sets v_TipoReg from c_TipoRegErro and v_TamInfo to the record's full 258 bytes, not
  // to the length of the text.
  setPayload(t, c_TipoRegErro, T_RegErro{42, "curto"});
  EXPECT_EQ(t.v_TipoReg, 'E');
  EXPECT_EQ(t.v_TamInfo, 258);
  EXPECT_EQ(t.v_Informacao[0], 42);
  // Byte 2 is the description's length byte: "curto" takes bytes 3 to 7, so the zeroed tail starts
  // at byte 8.
  EXPECT_EQ(t.v_Informacao[2], 5);
  EXPECT_EQ(t.v_Informacao[8], 0);    // tail of the text zeroed
  // Byte 300 is past the 258-byte record; setPayload cleared the 0xAB filler there too.
  EXPECT_EQ(t.v_Informacao[300], 0);  // and past the record
  EXPECT_EQ(payloadAs<T_RegErro>(t), (T_RegErro{42, "curto"}));

  // The whole 1650-byte t_RegArqTransm is announced even when every field is empty.
  EXPECT_EQ(makeTransacao(c_TipoRegInicioTransm, t_RegArqTransm{}).v_TamInfo, 1650);

  const Bytes raw{1, 2, 3};
  // Raw bytes are carried as given: v_TamInfo is their count and the area after them is cleared.
  setPayload(t, c_TipoRegPedido, raw);
  EXPECT_EQ(t.v_TamInfo, 3);
  EXPECT_EQ(t.v_Informacao[3], 0);
  // One byte more than the area holds throws std::length_error.
  EXPECT_THROW(setPayload(t, c_TipoRegPedido, Bytes(kInfoAreaSize + 1)), std::length_error);
}

TEST(WireFormat, EncodingOverwritesEveryByteOfTheRecord) {
  Bytes buffer(600, 0xEE);
  T_RegReciboServidor r;
  r.v_Usuario = "ana";
  // Writes all 514 record bytes into the caller's buffer, which here is longer than the record.
  encodeRecord(r, buffer);
  EXPECT_EQ(buffer[0], 3);
  for (std::size_t i = 4; i < 514; ++i) ASSERT_EQ(buffer[i], 0) << i;  // string tail and undescribed bytes
  EXPECT_EQ(buffer[514], 0xEE);                                         // past the record: untouched
  // A buffer one byte shorter than the record throws.
  EXPECT_THROW(encodeRecord(r, std::span(buffer).first(513)), std::length_error);
}

TEST(WireFormat, SizesTravelAsLowAndHighHalves) {
  constexpr std::uint64_t fourGiBPlusOne = (std::uint64_t{1} << 32) + 1;
  // 2^32 + 1 splits into low 1 and high 1; join puts them back, and two all-ones halves give the
  // largest 64-bit value.
  EXPECT_EQ(splitLowHigh(fourGiBPlusOne).low, 1u);
  EXPECT_EQ(splitLowHigh(fourGiBPlusOne).high, 1u);
  EXPECT_EQ(joinLowHigh(1, 1), fourGiBPlusOne);
  EXPECT_EQ(joinLowHigh(0xFFFFFFFF, 0xFFFFFFFF), ~std::uint64_t{0});

  t_RegArqTransm r;
  const LowHigh size = splitLowHigh(fourGiBPlusOne);
  r.v_LowTamArquivo = size.low;
  r.v_HighTamArquivo = size.high;
  const Bytes b = encodeRecord(r);
  // The halves land in separate fields: low at offset 322, high at offset 1362.
  EXPECT_EQ(Bytes(b.begin() + 322, b.begin() + 326), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + 1362, b.begin() + 1366), (Bytes{1, 0, 0, 0}));
}

TEST(WireFormat, TemplateTextStaysInsideTheArea) {
  t_InfoGabaritoProtocolo g;
  g.v_GabaritoProtocolo.fill('t');
  // templateText bounds the declared length to 0..16000, the size of v_GabaritoProtocolo: -5 gives
  // 0 and 20000 gives 16000.
  for (auto [declared, expected] : {std::pair{3, 3}, {0, 0}, {-5, 0}, {16000, 16000}, {20000, 16000}}) {
    g.v_TamProtocolo = declared;
    EXPECT_EQ(templateText(g).size(), static_cast<std::size_t>(expected)) << declared;
  }
}

}  // namespace
}  // namespace velmar
