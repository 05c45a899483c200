#pragma once
// The exchange server's store: an SQLite database and the folders of stored
// files under one data directory. This is what logon, password change and
// the listing of users and groups ask of it; the administration command
// line uses the same operations.
//
// Names are UTF-8 here; they are checked to fit the wire records (see
// wire_names.h) and matched without regard to case. Passwords are the bytes
// the client sends (Windows-1252), never text to be converted.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/logon_rights.h"
#include "server/password_hash.h"
#include "server/sqlite_db.h"
#include "server/store_error.h"
#include "server/stored_files.h"

namespace velmar::server {

struct ContextInfo {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  bool blocked = false;
  std::uint8_t txrxProtocol = 0;  // v_ProtocoloTxRx of the logon answer
  std::string txrxFolder;         // v_DiretorioArquivosTxRx of the logon answer
};

struct UserInfo {
  std::int64_t id = 0;
  std::int64_t contextId = 0;
  std::string code;
  std::string fullName;
  bool blocked = false;
};

// T_TipoGrupo
enum class GroupKind : std::uint8_t { Normal, Publico, Facultativo, Atualizacao };

struct GroupInfo {
  std::int64_t id = 0;
  std::int64_t contextId = 0;
  std::string code;
  std::string description;
  GroupKind kind = GroupKind::Normal;
  bool blocked = false;
};

// Where an effective right came from.
enum class RightSource { Default, Context, User };

struct RightSetting {
  const RightInfo* right = nullptr;
  RightValue value;
  RightSource source = RightSource::Default;
};

// Everything a logon answer needs about the user who logged on.
struct LogonProfile {
  ContextInfo context;
  UserInfo user;
  std::string alternativeLogin;  // the other name logged on with; empty for the user code
  LogonRights rights;
  double templateVersion = 0;  // version of rights.fields.v_CodProtocoloPadrao's template; 0 when absent
};

enum class AuthFailure {
  None,
  UnknownContext,
  UnknownUser,
  WrongPassword,
  ContextBlocked,
  UserBlocked,
};

struct AuthResult {
  AuthFailure failure = AuthFailure::None;
  std::optional<LogonProfile> profile;  // set exactly when failure is None
  bool ok() const { return failure == AuthFailure::None; }
};

enum class PasswordChangeResult {
  Changed,
  UnknownContext,
  UnknownUser,
  WrongPassword,
  ContextBlocked,
  UserBlocked,
  ChangeBlocked,    // the user's rights forbid changing the password
  InvalidPassword,  // empty or longer than the logon record carries
};

class Store {
 public:
  // Creates the data directory, its folders and the database when missing;
  // leaves an existing store of the current version untouched. Returns true
  // when it created the database now. Throws StoreError.
  static bool initialise(const std::filesystem::path& dataDir);

  // Opens an initialised data directory. Throws StoreError (NotInitialised)
  // when it holds no store or one of a later version. New password hashes
  // are made at `cost`; existing ones verify with the cost stored with them.
  explicit Store(const std::filesystem::path& dataDir, const ScryptCost& cost = {});

  const std::filesystem::path& dataDir() const { return v_Dir; }
  const StoredFiles& storedFiles() const { return v_Files; }
  Database& database() { return *v_Db; }

  // --- Administration -----------------------------------------------------
  ContextInfo addContext(std::string_view name, std::string_view description = {});
  UserInfo addUser(std::string_view context, std::string_view code, std::string_view fullName,
                   std::string_view passwordBytes);
  GroupInfo addGroup(std::string_view context, std::string_view code, std::string_view description = {},
                     GroupKind kind = GroupKind::Normal);
  void addMember(std::string_view context, std::string_view group, std::string_view user);
  void removeMember(std::string_view context, std::string_view group, std::string_view user);
  void addAlternativeLogin(std::string_view context, std::string_view user, std::string_view login);
  // Replaces a user's password (an administrator's reset: no old password).
  void setPassword(std::string_view context, std::string_view user, std::string_view passwordBytes);
  // `user` empty: the setting applies to the whole context.
  void setRight(std::string_view context, std::string_view user, std::string_view key,
                std::string_view value);
  void setBlocked(std::string_view context, std::string_view user, bool blocked);

  // --- Logon and password change --------------------------------------------
  // `user` is a user code or an alternative login.
  AuthResult authenticate(std::string_view context, std::string_view user, std::string_view passwordBytes);
  PasswordChangeResult changePassword(std::string_view context, std::string_view user,
                                      std::string_view oldPasswordBytes, std::string_view newPasswordBytes);

  // --- Lookups ------------------------------------------------------------
  std::vector<ContextInfo> contexts();
  std::optional<ContextInfo> findContext(std::string_view name);
  std::vector<UserInfo> users(std::string_view context);
  std::optional<UserInfo> findUser(std::string_view context, std::string_view code);
  std::vector<GroupInfo> groups(std::string_view context);
  std::optional<GroupInfo> findGroup(std::string_view context, std::string_view code);
  std::vector<UserInfo> membersOf(std::string_view context, std::string_view group);
  std::vector<GroupInfo> groupsOf(std::string_view context, std::string_view user);
  std::vector<std::string> alternativeLogins(std::string_view context, std::string_view user);
  // The rights the user would get at logon.
  LogonRights effectiveRights(std::string_view context, std::string_view user);
  // Every right with its value and where it comes from.
  std::vector<RightSetting> rightSettings(std::string_view context, std::string_view user);
  // Only what was set for the context itself (user empty) or for the user.
  std::vector<RightSetting> explicitRights(std::string_view context, std::string_view user);

 private:
  ContextInfo requireContext(std::string_view name);
  UserInfo requireUser(const ContextInfo& ctx, std::string_view code);
  GroupInfo requireGroup(const ContextInfo& ctx, std::string_view code);
  std::optional<ContextInfo> contextByKey(const std::string& key);
  std::optional<UserInfo> userByKey(std::int64_t contextId, const std::string& key);
  std::optional<GroupInfo> groupByKey(std::int64_t contextId, const std::string& key);
  std::optional<UserInfo> userByLogin(std::int64_t contextId, const std::string& key);
  void checkCodeFree(std::int64_t contextId, std::string_view code);
  LogonRights rightsOf(std::int64_t contextId, std::int64_t userId);
  std::vector<RightSetting> settingsOf(std::int64_t contextId, std::int64_t userId, bool onlyExplicit);
  void storePassword(std::int64_t userId, std::string_view passwordBytes);
  bool checkPassword(std::int64_t userId, std::string_view passwordBytes);

  std::filesystem::path v_Dir;
  ScryptCost v_Cost;
  StoredFiles v_Files;
  std::unique_ptr<Database> v_Db;
};

}  // namespace velmar::server
