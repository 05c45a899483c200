// The rights table against the logon answer record's layout: each right
// reaches the field its key names, with its default and with any other
// value, and touches no other byte of the answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "wire/session_records.h"
#include "server/logon_rights.h"
#include "server/session_transactions.h"

namespace velmar::server {
namespace {

const WireFieldInfo* answerField(std::string_view name) {
  static constexpr auto c_Fields = wireFields<T_RespLogonOk>();
  const auto it =
      std::find_if(c_Fields.begin(), c_Fields.end(), [&](const WireFieldInfo& f) { return f.name == name; });
  return it == c_Fields.end() ? nullptr : &*it;
}

// What an encoded answer holds in a field, read as the layout describes it.
RightValue valueAt(const std::vector<std::uint8_t>& answer, const WireFieldInfo& field) {
  const std::uint8_t* at = answer.data() + field.offset;
  switch (field.kind) {
    case FieldKind::ShortString:
      return std::string(reinterpret_cast<const char*>(at + 1), std::min<std::size_t>(at[0], field.size - 1));
    case FieldKind::Boolean:
    case FieldKind::Byte:
    case FieldKind::Enumeration:
    case FieldKind::Integer:
    case FieldKind::Int64: {
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < field.size; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
      if (field.kind == FieldKind::Integer) return std::int64_t{static_cast<std::int32_t>(value)};
      return static_cast<std::int64_t>(value);
    }
    default:
      ADD_FAILURE() << field.name << " is a " << fieldKindName(field.kind) << " field";
      return std::string("?");
  }
}

// A value the right may take other than its default.
RightValue otherValue(const RightInfo& right) {
  const RightValue byDefault = rightValueIn(LogonRights{}, right);
  switch (right.type) {
    case RightType::Boolean:
      return std::int64_t{std::get<std::int64_t>(byDefault) ? 0 : 1};
    case RightType::Integer:
      return std::get<std::int64_t>(byDefault) == right.max ? right.min : right.max;
    case RightType::Text:
      return std::string("GRUPO-") + std::string(right.key).substr(0, 8);
  }
  return byDefault;
}

// The first byte outside [from, to) where the two encodings differ, or -1.
long differenceOutside(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t from,
                       std::size_t to) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((i < from || i >= to) && a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

TEST(LogonRights, EveryRightLandsAtItsFieldOfTheLogonAnswer) {
  LogonProfile profile;
  profile.user.code = "ANA";
  profile.user.fullName = "Ana Demonstração";
  profile.alternativeLogin = "ANINHA";
  profile.context.txrxProtocol = 2;
  profile.context.txrxFolder = "C:\\VELMAR\\TXRX";
  profile.templateVersion = 45000.5;
  const std::vector<std::uint8_t> base = encodeRecord(logonAnswerFor(profile));

  for (const RightInfo& right : allRights()) {
    SCOPED_TRACE(right.key);
    const WireFieldInfo* field = answerField("v_" + std::string(right.key));
    ASSERT_NE(field, nullptr) << "no field of the logon answer has the right's name";
    EXPECT_EQ(valueAt(base, *field), rightValueIn(LogonRights{}, right)) << "the default";

    LogonProfile changed = profile;
    const RightValue value = otherValue(right);
    applyRight(changed.rights, right, value);
    ASSERT_EQ(rightValueIn(changed.rights, right), value);
    const std::vector<std::uint8_t> answer = encodeRecord(logonAnswerFor(changed));
    EXPECT_EQ(valueAt(answer, *field), value);
    EXPECT_EQ(differenceOutside(base, answer, field->offset, field->offset + field->size), -1)
        << "the right changed another field";
  }

  // The fields that are not rights come from the profile.
  const T_RespLogonOk answer = logonAnswerFor(profile);
  EXPECT_EQ(answer.v_Usuario, "ANA");
  EXPECT_EQ(answer.v_LoginAlternativo, "ANINHA");
  EXPECT_EQ(answer.v_NomeUser, "Ana Demonstração");
  EXPECT_EQ(answer.v_InfoTxRx.v_ProtocoloTxRx, 2);
  EXPECT_EQ(answer.v_InfoTxRx.v_DiretorioArquivosTxRx, "C:\\VELMAR\\TXRX");
  EXPECT_EQ(answer.v_VersaoProtocoloPadrao, 45000.5);
}

}  // namespace
}  // namespace velmar::server
