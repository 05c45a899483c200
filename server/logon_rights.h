#pragma once
// The rights and settings a user receives in the logon answer. Each can be
// set for a whole context and overridden for one user; what is set nowhere
// takes its default. The rights table has one row per right: its key (the
// name of its field in the logon answer, without the "v_" prefix), type,
// range, meaning, default and its field in the logon answer record. A
// user's rights are held in those very fields, and the logon answer takes
// them by walking the table. The answer's fields that are not rights (user
// code, alternative login, full name, storage information, template
// version) come from elsewhere.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "wire/session_records.h"

namespace velmar::server {

struct LogonRights {
  // Every right at its default.
  LogonRights();

  // The rights, at their fields of the logon answer record; the record's
  // other fields stay empty.
  T_RespLogonOk fields;

  friend bool operator==(const LogonRights&, const LogonRights&) = default;
};

enum class RightType { Boolean, Integer, Text };

// A right's field in the logon answer record.
using RightField = std::variant<bool T_RespLogonOk::*, std::int32_t T_RespLogonOk::*, std::int64_t T_RespLogonOk::*,
                                std::uint8_t T_RespLogonOk::*, t_EmbutGabProt T_RespLogonOk::*,
                                T_CertDig T_RespLogonOk::*, std::string T_RespLogonOk::*>;

// One right: its key, its type, the range an integer may take (or the
// capacity of a text), its meaning, its default (booleans and integers as
// integers) and its field.
struct RightInfo {
  std::string_view key;
  RightType type;
  std::int64_t min;
  std::int64_t max;  // integers: largest value; texts: capacity in bytes
  std::string_view meaning;
  std::variant<std::int64_t, std::string_view> defaultValue;
  RightField field;
};

std::span<const RightInfo> allRights();

// Case-insensitive lookup of a key ("BloqAlteraSenha", also "v_BloqAlteraSenha").
const RightInfo* findRight(std::string_view key);

// A stored value: booleans and integers as integers, texts as text.
using RightValue = std::variant<std::int64_t, std::string>;

// Parses what an administrator typed: booleans as Sim/Não, yes/no, true/false
// or 1/0; integers in decimal within range (the two enumerations also by
// their value names); texts checked like codes. Throws StoreError (Invalid).
RightValue parseRightValue(const RightInfo& right, std::string_view text);

std::string formatRightValue(const RightInfo& right, const RightValue& value);

// The value in `rights`, and setting it there (the value already checked).
RightValue rightValueIn(const LogonRights& rights, const RightInfo& right);
void applyRight(LogonRights& rights, const RightInfo& right, const RightValue& value);

// Copies every right of the table into its field of the logon answer.
void fillRights(T_RespLogonOk& answer, const LogonRights& rights);

}  // namespace velmar::server
