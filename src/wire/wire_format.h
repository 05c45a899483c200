#pragma once
// Fixed-layout records as they travel between client and server (and as the
// program's binary files keep them): packed, little-endian, every field at a
// fixed offset, the whole record zero-filled before its fields are written.
//
// Each record type R has a layout, a specialisation of WireLayout<R> that
// lists its fields (name, offset, width, kind, member). That one table drives
// encoding, decoding and the layout checks, so a record is declared once and
// never shuffled by hand. The table is walked at compile time: encoding and
// decoding compile to straight-line loads and stores.
//
// In memory, texts are UTF-8; on the wire they are short strings of 8-bit
// Windows-1252 characters (a length byte, then the capacity in bytes).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace velmar {

enum class FieldKind : std::uint8_t {
  Byte,             // unsigned 8-bit
  Char,             // one 8-bit character (record type letters)
  Word,             // unsigned 16-bit
  Integer,          // signed 32-bit
  Cardinal,         // unsigned 32-bit
  Int64,            // signed 64-bit
  Boolean,          // one byte; any non-zero byte reads as true, true is written as 1
  DateTime,         // IEEE-754 double, days since 1899-12-30 (common/date_time.h)
  FileDate,         // 32-bit packed DOS date-time, kept raw (common/date_time.h)
  Enumeration,      // one byte, the value's zero-based index
  ShortString,      // length byte + capacity bytes; width = capacity + 1
  Bytes,            // raw bytes, copied as they are
  Words,            // array of unsigned 16-bit
  Record,           // a nested record with its own layout
  Records,          // an array of nested records (width = count × record size)
  NetworkWord,      // unsigned 16-bit, big-endian (SOCKS4 port)
  NetworkCardinal,  // unsigned 32-bit, big-endian (SOCKS4 address)
};

std::string_view fieldKindName(FieldKind kind);

// ---------------------------------------------------------------------------
// 64-bit sizes travel as two 32-bit halves, often not adjacent.

struct LowHigh {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

constexpr LowHigh splitLowHigh(std::uint64_t value) {
  return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

constexpr std::uint64_t joinLowHigh(std::uint32_t low, std::uint32_t high) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// ---------------------------------------------------------------------------
// Short strings (string[N]): a length byte 0..N and N character bytes.

// Writes `utf8` as a short string of `capacity` characters into out[0..capacity]
// (capacity + 1 bytes): converted to Windows-1252 (characters it lacks become
// "?") and cut to `capacity` characters. The unused tail is left untouched, so
// write into a zeroed area.
void writeShortString(std::uint8_t* out, std::size_t capacity, std::string_view utf8);

// Reads a short string of `capacity` characters from in[0..capacity]. A length
// byte above the capacity is taken as the capacity.
std::string readShortString(const std::uint8_t* in, std::size_t capacity);

// ---------------------------------------------------------------------------
// Layouts.

template <class R>
struct WireLayout;  // specialised per record: name, size, fields, [sparse]

template <class R>
concept WireRecord = requires {
  { WireLayout<R>::size } -> std::convertible_to<std::size_t>;
  WireLayout<R>::fields;
};

template <class R, class M>
struct WireField {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  FieldKind kind;
  M R::*member;
};

struct WireFieldInfo {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  FieldKind kind;
};

namespace wire_detail {

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {
  using Element = T;
  static constexpr std::size_t count = N;
};

template <class M>
consteval FieldKind defaultKind() {
  if constexpr (std::is_same_v<M, bool>) return FieldKind::Boolean;
  else if constexpr (std::is_same_v<M, char>) return FieldKind::Char;
  else if constexpr (std::is_same_v<M, std::uint8_t>) return FieldKind::Byte;
  else if constexpr (std::is_same_v<M, std::uint16_t>) return FieldKind::Word;
  else if constexpr (std::is_same_v<M, std::int32_t>) return FieldKind::Integer;
  else if constexpr (std::is_same_v<M, std::uint32_t>) return FieldKind::Cardinal;
  else if constexpr (std::is_same_v<M, std::int64_t>) return FieldKind::Int64;
  else if constexpr (std::is_same_v<M, double>) return FieldKind::DateTime;
  else if constexpr (std::is_enum_v<M>) return FieldKind::Enumeration;
  else if constexpr (std::is_same_v<M, std::string>) return FieldKind::ShortString;
  else if constexpr (IsStdArray<M>::value) {
    if constexpr (std::is_same_v<typename IsStdArray<M>::Element, std::uint8_t>) return FieldKind::Bytes;
    else if constexpr (std::is_same_v<typename IsStdArray<M>::Element, std::uint16_t>) return FieldKind::Words;
    else return FieldKind::Records;
  } else return FieldKind::Record;
}

// Whether a member of type M can hold a field of this kind and width.
template <class M>
consteval bool kindFits(FieldKind kind, std::size_t size) {
  switch (kind) {
    case FieldKind::Byte: return std::is_same_v<M, std::uint8_t> && size == 1;
    case FieldKind::Char: return std::is_same_v<M, char> && size == 1;
    case FieldKind::Boolean: return std::is_same_v<M, bool> && size == 1;
    case FieldKind::Word:
    case FieldKind::NetworkWord: return std::is_same_v<M, std::uint16_t> && size == 2;
    case FieldKind::Integer: return std::is_same_v<M, std::int32_t> && size == 4;
    case FieldKind::Cardinal:
    case FieldKind::FileDate:
    case FieldKind::NetworkCardinal: return std::is_same_v<M, std::uint32_t> && size == 4;
    case FieldKind::Int64: return std::is_same_v<M, std::int64_t> && size == 8;
    case FieldKind::DateTime: return std::is_same_v<M, double> && size == 8;
    case FieldKind::Enumeration:
      if constexpr (std::is_enum_v<M>) return std::is_same_v<std::underlying_type_t<M>, std::uint8_t> && size == 1;
      else return false;
    case FieldKind::ShortString: return std::is_same_v<M, std::string> && size >= 1 && size <= 256;
    case FieldKind::Bytes:
      if constexpr (IsStdArray<M>::value)
        return std::is_same_v<typename IsStdArray<M>::Element, std::uint8_t> && size == IsStdArray<M>::count;
      else return false;
    case FieldKind::Words:
      if constexpr (IsStdArray<M>::value)
        return std::is_same_v<typename IsStdArray<M>::Element, std::uint16_t> && size == 2 * IsStdArray<M>::count;
      else return false;
    case FieldKind::Record:
      if constexpr (WireRecord<M>) return size == WireLayout<M>::size;
      else return false;
    case FieldKind::Records:
      if constexpr (IsStdArray<M>::value) {
        if constexpr (WireRecord<typename IsStdArray<M>::Element>)
          return size == IsStdArray<M>::count * WireLayout<typename IsStdArray<M>::Element>::size;
        else return false;
      } else return false;
  }
  return false;
}

template <class T>
inline T loadLE(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  return static_cast<T>(v);
}

template <class T>
inline void storeLE(std::uint8_t* p, T value) {
  using U = std::make_unsigned_t<T>;
  const U v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class T>
inline T loadBE(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
  return v;
}

template <class T>
inline void storeBE(std::uint8_t* p, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

template <class R>
void encodeFields(const R& rec, std::uint8_t* out);
template <class R>
void decodeFields(const std::uint8_t* in, R& rec);

template <FieldKind K, std::size_t Size, class M>
inline void encodeValue(const M& v, std::uint8_t* out) {
  if constexpr (K == FieldKind::Boolean) out[0] = v ? 1 : 0;
  else if constexpr (K == FieldKind::Byte || K == FieldKind::Char || K == FieldKind::Enumeration)
    out[0] = static_cast<std::uint8_t>(v);
  else if constexpr (K == FieldKind::DateTime) storeLE(out, std::bit_cast<std::uint64_t>(v));
  else if constexpr (K == FieldKind::NetworkWord || K == FieldKind::NetworkCardinal) storeBE(out, v);
  else if constexpr (K == FieldKind::ShortString) writeShortString(out, Size - 1, v);
  else if constexpr (K == FieldKind::Bytes) std::memcpy(out, v.data(), Size);
  else if constexpr (K == FieldKind::Words)
    for (std::size_t i = 0; i < v.size(); ++i) storeLE(out + 2 * i, v[i]);
  else if constexpr (K == FieldKind::Record) encodeFields(v, out);
  else if constexpr (K == FieldKind::Records)
    for (std::size_t i = 0; i < v.size(); ++i) encodeFields(v[i], out + i * (Size / v.size()));
  else storeLE(out, v);  // Word, Integer, Cardinal, FileDate, Int64
}

template <FieldKind K, std::size_t Size, class M>
inline void decodeValue(const std::uint8_t* in, M& v) {
  if constexpr (K == FieldKind::Boolean) v = in[0] != 0;
  else if constexpr (K == FieldKind::Byte) v = in[0];
  else if constexpr (K == FieldKind::Char) v = static_cast<char>(in[0]);
  // The enumerations have a one-byte underlying type, so every byte is a
  // value of the type: an unknown index is kept (and written back) as it came.
  else if constexpr (K == FieldKind::Enumeration) v = static_cast<M>(in[0]);
  else if constexpr (K == FieldKind::DateTime) v = std::bit_cast<double>(loadLE<std::uint64_t>(in));
  else if constexpr (K == FieldKind::NetworkWord || K == FieldKind::NetworkCardinal) v = loadBE<M>(in);
  else if constexpr (K == FieldKind::ShortString) v = readShortString(in, Size - 1);
  else if constexpr (K == FieldKind::Bytes) std::memcpy(v.data(), in, Size);
  else if constexpr (K == FieldKind::Words)
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = loadLE<std::uint16_t>(in + 2 * i);
  else if constexpr (K == FieldKind::Record) decodeFields(in, v);
  else if constexpr (K == FieldKind::Records)
    for (std::size_t i = 0; i < v.size(); ++i) decodeFields(in + i * (Size / v.size()), v[i]);
  else v = loadLE<M>(in);
}

template <class F>
struct FieldMember;
template <class R, class M>
struct FieldMember<WireField<R, M>> {
  using type = M;
};

template <class R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(WireLayout<R>::fields)>>;

template <class R, std::size_t I>
consteval bool fieldValid() {
  constexpr const auto& f = std::get<I>(WireLayout<R>::fields);
  using M = typename FieldMember<std::remove_cvref_t<decltype(f)>>::type;
  return kindFits<M>(f.kind, f.size);
}

// Fields in offset order, not overlapping, inside the record; and, unless the
// layout says some bytes are not described (`sparse`), covering it exactly.
template <class R>
consteval bool layoutValid() {
  constexpr const auto& fields = WireLayout<R>::fields;
  bool ok = true;
  bool contiguous = true;
  std::size_t end = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((ok = ok && fieldValid<R, I>() && std::get<I>(fields).offset >= end,
      contiguous = contiguous && std::get<I>(fields).offset == end,
      end = std::get<I>(fields).offset + std::get<I>(fields).size),
     ...);
  }(std::make_index_sequence<fieldCount<R>>{});
  if constexpr (requires { WireLayout<R>::sparse; }) return ok && end <= WireLayout<R>::size;
  else return ok && contiguous && end == WireLayout<R>::size;
}

template <class R, std::size_t I>
inline void encodeField(const R& rec, std::uint8_t* out) {
  constexpr const auto& f = std::get<I>(WireLayout<R>::fields);
  encodeValue<f.kind, f.size>(rec.*(f.member), out + f.offset);
}

template <class R, std::size_t I>
inline void decodeField(const std::uint8_t* in, R& rec) {
  constexpr const auto& f = std::get<I>(WireLayout<R>::fields);
  decodeValue<f.kind, f.size>(in + f.offset, rec.*(f.member));
}

template <class R>
void encodeFields(const R& rec, std::uint8_t* out) {
  static_assert(layoutValid<R>(), "record layout is inconsistent");
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (encodeField<R, I>(rec, out), ...);
  }(std::make_index_sequence<fieldCount<R>>{});
}

template <class R>
void decodeFields(const std::uint8_t* in, R& rec) {
  static_assert(layoutValid<R>(), "record layout is inconsistent");
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (decodeField<R, I>(in, rec), ...);
  }(std::make_index_sequence<fieldCount<R>>{});
}

}  // namespace wire_detail

// A field of `Record` (a type alias the layout declares) whose name is its
// member's name. The kind follows from the member's type unless given.
#define VELMAR_FIELD(member, offset, size) \
  ::velmar::wireField<Record>(#member, offset, size, &Record::member)
#define VELMAR_FIELD_AS(member, offset, size, kind) \
  ::velmar::wireField<Record>(#member, offset, size, &Record::member, ::velmar::FieldKind::kind)

template <class R, class M>
consteval WireField<R, M> wireField(std::string_view name, std::size_t offset, std::size_t size,
                                    M R::*member) {
  return {name, offset, size, wire_detail::defaultKind<M>(), member};
}

template <class R, class M>
consteval WireField<R, M> wireField(std::string_view name, std::size_t offset, std::size_t size,
                                    M R::*member, FieldKind kind) {
  return {name, offset, size, kind, member};
}

// ---------------------------------------------------------------------------
// Encoding and decoding.

template <WireRecord R>
inline constexpr std::size_t wireSize = WireLayout<R>::size;

// Writes the record into out[0..wireSize<R>), zero-filling it first so that
// undescribed bytes and the tails of strings go out as zeros.
template <WireRecord R>
void encodeRecord(const R& rec, std::span<std::uint8_t> out) {
  if (out.size() < wireSize<R>) throw std::length_error("record does not fit the buffer");
  std::memset(out.data(), 0, wireSize<R>);
  wire_detail::encodeFields(rec, out.data());
}

template <WireRecord R>
std::vector<std::uint8_t> encodeRecord(const R& rec) {
  std::vector<std::uint8_t> out(wireSize<R>);
  wire_detail::encodeFields(rec, out.data());
  return out;
}

// Reads a record from `in`. Only the bytes present are taken: a shorter input
// (an answer whose information is shorter than the record) reads as if the
// rest were zeros; bytes past the record are ignored.
template <WireRecord R>
void decodeRecord(std::span<const std::uint8_t> in, R& rec) {
  if (in.size() >= wireSize<R>) {
    wire_detail::decodeFields(in.data(), rec);
    return;
  }
  std::array<std::uint8_t, wireSize<R>> padded{};
  if (!in.empty()) std::memcpy(padded.data(), in.data(), in.size());
  wire_detail::decodeFields(padded.data(), rec);
}

template <WireRecord R>
R decodeRecord(std::span<const std::uint8_t> in) {
  R rec{};
  decodeRecord(in, rec);
  return rec;
}

// The layout as plain data (names, offsets, widths, kinds), for checks and logs.
template <WireRecord R>
constexpr auto wireFields() {
  static_assert(wire_detail::layoutValid<R>(), "record layout is inconsistent");
  return std::apply(
      [](const auto&... f) { return std::array<WireFieldInfo, sizeof...(f)>{WireFieldInfo{f.name, f.offset, f.size, f.kind}...}; },
      WireLayout<R>::fields);
}

}  // namespace velmar
