/*
 * Exercises the server Store against a real SQLite database in a temporary folder: creation and
 * reopening, upgrades from earlier schema versions, limits on names and passwords, authentication
 * outcomes, password changes, resolution of rights and literal storage of quoted names. Most tests
 * use the StoreTest fixture, which initialises a folder and opens a Store at a low hash cost.
 * Tests that need their own folder, the default cost or a store reopened across scopes build it
 * themselves. Schema tests reopen store.db through Database, rewind it with asVersion and then
 * open a Store again to see the upgrade.
 */
#include "server/store.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "common/windows1252.h"
#include "server/mailbox_store.h"
#include "server/password_hash.h"
#include "server/sqlite_db.h"
#include "server/store_schema.h"

namespace velmar::server {
namespace {

using test::TempFolder;

// New hashes at a low cost keep the tests quick; the stored parameters make
// that a per-hash property, tested below with the default cost too.
constexpr ScryptCost c_TestCost{1u << 10, 8, 1};

// Members are built before the constructor body runs, so dir already exists when it is
// initialised. store is a pointer so the Store can be opened only after initialise has laid out
// the folder.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    // This must come before the Store constructor, which throws NotInitialised on a bare folder,
    // as RefusesWhatIsNotItsOwnCurrentStore shows.
    Store::initialise(dir.path());
    store = std::make_unique<Store>(dir.path(), c_TestCost);
  }
  TempFolder dir;
  std::unique_ptr<Store> store;
};

// A second initialise on an existing store returns false and keeps its rows. The store also lays
// out files and partial folders beside store.db.
TEST(StoreInit, InitialiseTwiceKeepsTheData) {
  TempFolder dir;
  const auto data = dir.path() / "data";
  EXPECT_TRUE(Store::initialise(data));
  {
    Store store(data);
    store.addContext("ACME");
  }
  EXPECT_FALSE(Store::initialise(data));
  Store store(data);
  ASSERT_EQ(store.contexts().size(), 1u);
  EXPECT_EQ(store.contexts()[0].name, "ACME");
  EXPECT_TRUE(std::filesystem::is_directory(data / "files"));
  EXPECT_TRUE(std::filesystem::is_directory(data / "partial"));
  // The database holds password hashes: owner only.
  const auto perms = std::filesystem::status(data / "store.db").permissions();
  // Masking with the group and others bits keeps only what is not the owner's, so mode 0600 passes
  // while 0644 leaves 0044 and fails.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// Takes a current store back to the layout an earlier version left.
void asVersion(Database& db, int version) {
  // For version 1 both blocks run; for version 2 only this one runs. The newest additions are
  // removed first.
  if (version < 3) {
    db.execFixed("DROP TABLE delivery_events");
    db.execFixed("DROP TABLE aging_settings");
    db.execFixed("DROP INDEX deliveries_by_user_removed");
    db.execFixed("ALTER TABLE files DROP COLUMN approved_by");
    db.execFixed("ALTER TABLE files DROP COLUMN data_gone");
    db.execFixed("ALTER TABLE deliveries DROP COLUMN old");
  }
  if (version < 2) {
    db.execFixed("DROP TABLE permission_rules");
    db.execFixed("DROP TABLE file_parts");
  }
  // The upgrade test reads user_version back and expects c_SchemaVersion once a Store has opened
  // the file.
  db.execFixed(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

// After a rewind to version 1, simply opening a Store must recreate both version-2 tables and keep
// the context row.
TEST(StoreInit, AStoreOfTheFirstVersionIsUpgradedInPlace) {
  TempFolder dir;
  Store::initialise(dir.path());
  {
    Store store(dir.path());
    store.addContext("ACME");
  }
  {
    // As the first version left it: no permission rules, no held parts.
    Database db(dir.path() / "store.db", false);
    asVersion(db, 1);
  }
  // Constructing the Store performs the upgrade; no initialise call comes first.
  Store store(dir.path());
  EXPECT_EQ(store.contexts().size(), 1u);
  {
    Database db(dir.path() / "store.db", false);
    {
      auto version = db.prepare("PRAGMA user_version");
      ASSERT_TRUE(version.step());
      EXPECT_EQ(version.int64(0), c_SchemaVersion);
      // A count of 2 means both permission_rules and file_parts exist again.
      auto tables = db.prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('permission_rules', 'file_parts')");
      ASSERT_TRUE(tables.step());
      EXPECT_EQ(tables.int64(0), 2);
    }
    // init on such a store upgrades it too and keeps the data.
    asVersion(db, 1);
  }
  EXPECT_FALSE(Store::initialise(dir.path()));
  EXPECT_EQ(Store(dir.path()).contexts().size(), 1u);
}

// Version 3 adds what recipients did with files as events: the receptions
// made before it become the first ones.
TEST(StoreInit, AStoreOfVersionTwoKeepsItsReceptionsAsEvents) {
  TempFolder dir;
  Store::initialise(dir.path());
  {
    Store store(dir.path(), c_TestCost);
    store.addContext("ACME");
    store.addUser("ACME", "ana", "", "pw");
    store.addUser("ACME", "bia", "", "pw");
    FileRow row;
    row.contextId = store.findContext("ACME")->id;
    row.senderId = store.findUser("ACME", "ana")->id;
    row.destination = "bia";
    row.storedName = "f1";
    row.originalName = "a.txt";
    const std::int32_t isn = insertFile(store, row);
    // The delivery is marked received at 46000.5 directly in SQL, so after the rewind to version 2
    // the upgrade has one reception to turn into an event.
    store.database().execFixed(
        ("UPDATE deliveries SET state = 1, received_time = 46000.5 WHERE isn = " + std::to_string(isn)).c_str());
  }
  {
    Database db(dir.path() / "store.db", false);
    asVersion(db, 2);
  }
  Store store(dir.path());
  // Exactly one event is expected, of kind 0 with the reception's time; the second step must find
  // nothing. The added old column reads 0 for the existing delivery.
  auto events = store.database().prepare("SELECT kind, time FROM delivery_events");
  ASSERT_TRUE(events.step());
  EXPECT_EQ(events.int64(0), 0);
  EXPECT_EQ(events.real(1), 46000.5);
  EXPECT_FALSE(events.step());
  auto columns = store.database().prepare("SELECT old FROM deliveries");
  ASSERT_TRUE(columns.step());
  EXPECT_EQ(columns.int64(0), 0);
}

// Three refusals: a folder never initialised, a database with unrelated tables, and a store whose
// user_version is above what this build knows.
TEST(StoreInit, RefusesWhatIsNotItsOwnCurrentStore) {
  TempFolder dir;
  // Never initialised.
  try {
    Store store(dir.path());
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::NotInitialised);
    // The message itself must point the operator to the init command.
    EXPECT_NE(std::string(e.what()).find("run init"), std::string::npos);
  }
  // Some other SQLite database is neither adopted nor altered.
  {
    // A new database with one unrelated table. initialise must throw rather than add the store's
    // tables to it.
    Database other(dir.path() / "store.db", true);
    other.execFixed("CREATE TABLE notes (x TEXT)");
  }
  EXPECT_THROW(Store::initialise(dir.path()), StoreError);
  // A store written by a later version.
  TempFolder newer;
  Store::initialise(newer.path());
  {
    Database db(newer.path() / "store.db", false);
    // 99 is above c_SchemaVersion, so both initialise and opening must throw instead of
    // downgrading or guessing.
    db.execFixed("PRAGMA user_version = 99");
  }
  EXPECT_THROW(Store::initialise(newer.path()), StoreError);
  EXPECT_THROW(Store{newer.path()}, StoreError);
}

// Codes are matched ignoring case, including non-ASCII letters such as joão against JOÃO, yet they
// are listed as first given. The same code in two contexts names two separate users.
TEST_F(StoreTest, AddAndListRoundTrip) {
  store->addContext("Acme", "Acme Ltda");
  store->addContext("Beta");
  store->addUser("ACME", "joão", "João da Silva", "pw1");
  store->addUser("acme", "MARIA", "", "pw2");
  store->addUser("Beta", "JOÃO", "Another João", "pw3");  // same code, other context
  store->addGroup("Acme", "VENDAS", "Sales", GroupKind::Publico);
  store->addMember("Acme", "vendas", "JOÃO");
  store->addMember("Acme", "VENDAS", "maria");
  store->addAlternativeLogin("Acme", "maria", "m.souza");

  const auto contexts = store->contexts();
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_EQ(contexts[0].name, "Acme");
  EXPECT_EQ(contexts[0].description, "Acme Ltda");
  // Each context gets its own txrx folder; AuthenticationOutcomes shows the first context got
  // ctx1.
  EXPECT_NE(contexts[0].txrxFolder, contexts[1].txrxFolder);

  const auto users = store->users("ACME");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].code, "joão");  // kept as given, found in any case
  EXPECT_EQ(users[0].fullName, "João da Silva");
  EXPECT_EQ(users[1].code, "MARIA");
  ASSERT_TRUE(store->findUser("acme", "JOÃO"));
  EXPECT_EQ(store->findUser("beta", "joão")->fullName, "Another João");

  const auto groups = store->groups("Acme");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].kind, GroupKind::Publico);
  EXPECT_EQ(store->membersOf("Acme", "Vendas").size(), 2u);
  ASSERT_EQ(store->groupsOf("Acme", "Maria").size(), 1u);
  EXPECT_EQ(store->alternativeLogins("Acme", "MARIA"), std::vector<std::string>{"m.souza"});

  // One name space per context for users, groups and logins.
  auto kindOf = [](auto&& f) {
    try {
      f();
    } catch (const StoreError& e) {
      return e.kind();
    }
    return StoreError::Kind::Failed;
  };
  using K = StoreError::Kind;
  EXPECT_EQ(kindOf([&] { store->addContext("ACME"); }), K::AlreadyExists);
  // Vendas collides with the group VENDAS, and the next lines check a group against a user, a user
  // against an alternative login, and a repeated membership.
  EXPECT_EQ(kindOf([&] { store->addUser("Acme", "Vendas", "", "x"); }), K::AlreadyExists);
  EXPECT_EQ(kindOf([&] { store->addGroup("Acme", "Maria"); }), K::AlreadyExists);
  EXPECT_EQ(kindOf([&] { store->addUser("Acme", "M.SOUZA", "", "x"); }), K::AlreadyExists);
  EXPECT_EQ(kindOf([&] { store->addMember("Acme", "VENDAS", "maria"); }), K::AlreadyExists);
  EXPECT_EQ(kindOf([&] { store->addUser("Nowhere", "X", "", "x"); }), K::NotFound);
  EXPECT_EQ(kindOf([&] { store->addMember("Acme", "NOGROUP", "maria"); }), K::NotFound);
  EXPECT_EQ(kindOf([&] { store->users("Nowhere"); }), K::NotFound);
}

// Each case must be refused with Invalid. The accepted limits follow: 15 for contexts, 25 for user
// codes, 80 for full names and 10 bytes for passwords.
TEST_F(StoreTest, NamesMustFitTheWireRecords) {
  store->addContext("OK");
  struct Case {
    const char* what;
    std::function<void()> add;
  } cases[] = {
      {"context of 16", [&] { store->addContext("ABCDEFGHIJKLMNOP"); }},
      {"context with colon", [&] { store->addContext("A:B"); }},
      {"context with at", [&] { store->addContext("A@B"); }},
      {"empty context", [&] { store->addContext(""); }},
      {"user of 26", [&] { store->addUser("OK", std::string(26, 'U'), "", "x"); }},
      {"user with tab", [&] { store->addUser("OK", "A\tB", "", "x"); }},
      {"user with leading space", [&] { store->addUser("OK", " AB", "", "x"); }},
      {"user outside Windows-1252", [&] { store->addUser("OK", "用户", "", "x"); }},
      {"full name of 81", [&] { store->addUser("OK", "U", std::string(81, 'n'), "x"); }},
      {"group description of 50", [&] { store->addGroup("OK", "G", std::string(50, 'd')); }},
      {"empty password", [&] { store->addUser("OK", "U", "", ""); }},
      {"password of 11 bytes", [&] { store->addUser("OK", "U", "", "12345678901"); }},
  };
  // A case that does not throw is reported by its description. A thrown error of another kind
  // prints its message.
  for (const auto& c : cases) {
    try {
      c.add();
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::Invalid) << c.what << ": " << e.what();
    }
  }
  // At the limits: 15, 25 (counted in Windows-1252 bytes, so "ç" is one) and 10.
  store->addContext("ABCDEFGHIJKLMNO");
  // Twenty-four C's plus ç is 26 bytes in UTF-8 but 25 in Windows-1252, so it sits exactly at the
  // limit together with an 80-character name and a 10-byte password.
  store->addUser("OK", std::string(24, 'C') + "ç", std::string(80, 'n'), "1234567890");
  EXPECT_EQ(store->users("OK").size(), 1u);
}

// The password is compared byte for byte as stored. Converting the same text to UTF-8 changes its
// bytes and fails, and a trailing NUL in the 7-byte Secret string also fails. A user code outside
// Windows-1252 is treated as UnknownUser, not as an error.
TEST_F(StoreTest, AuthenticationOutcomes) {
  // The password is the client's bytes: Windows-1252 with high values.
  const std::string highBytes = "\xE7\xE3o\x80\xFF";  // "ção€ÿ"
  store->addContext("ACME");
  store->addUser("ACME", "ANA", "Ana", highBytes);
  store->addUser("ACME", "BIA", "Bia", "Secret");
  store->addAlternativeLogin("ACME", "BIA", "bia.m");

  struct Case {
    const char* context;
    const char* user;
    std::string password;
    AuthFailure expected;
  } cases[] = {
      {"ACME", "ANA", highBytes, AuthFailure::None},
      {"acme", "ana", highBytes, AuthFailure::None},  // codes ignore case
      {"ACME", "ANA", fromWindows1252(highBytes), AuthFailure::WrongPassword},  // UTF-8 is not what is sent
      {"ACME", "BIA", "secret", AuthFailure::WrongPassword},  // passwords keep case
      {"ACME", "BIA", "Secret", AuthFailure::None},
      {"ACME", "BIA.M", "Secret", AuthFailure::None},
      {"ACME", "BIA", "", AuthFailure::WrongPassword},
      {"ACME", "BIA", std::string("Secret\0", 7), AuthFailure::WrongPassword},
      {"NOPE", "BIA", "Secret", AuthFailure::UnknownContext},
      {"ACME", "CAIO", "Secret", AuthFailure::UnknownUser},
      {"ACME", "用户", "Secret", AuthFailure::UnknownUser},
  };
  for (const auto& c : cases) {
    // A profile must be present exactly when the expected failure is None.
    const AuthResult r = store->authenticate(c.context, c.user, c.password);
    EXPECT_EQ(r.failure, c.expected) << c.context << "/" << c.user;
    EXPECT_EQ(r.profile.has_value(), c.expected == AuthFailure::None) << c.user;
  }

  // Logging in through the alternative login resolves to BIA's own code and reports the login as
  // it was stored, in lower case. A direct login reports an empty alternativeLogin.
  const AuthResult viaLogin = store->authenticate("ACME", "BIA.M", "Secret");
  EXPECT_EQ(viaLogin.profile->user.code, "BIA");
  EXPECT_EQ(viaLogin.profile->alternativeLogin, "bia.m");
  const AuthResult direct = store->authenticate("acme", "bia", "Secret");
  EXPECT_EQ(direct.profile->user.code, "BIA");
  EXPECT_EQ(direct.profile->context.name, "ACME");
  EXPECT_EQ(direct.profile->alternativeLogin, "");
  EXPECT_EQ(direct.profile->user.fullName, "Bia");
  EXPECT_EQ(direct.profile->context.txrxFolder, "ctx1");
}

// A wrong password gives WrongPassword even for a blocked user, so the block is revealed only to
// someone who knows the password.
TEST_F(StoreTest, BlocksAreToldOnlyWithTheRightPassword) {
  store->addContext("ACME");
  store->addUser("ACME", "ANA", "", "pw");
  store->setBlocked("ACME", "ANA", true);
  EXPECT_EQ(store->authenticate("ACME", "ANA", "bad").failure, AuthFailure::WrongPassword);
  EXPECT_EQ(store->authenticate("ACME", "ANA", "pw").failure, AuthFailure::UserBlocked);
  // An empty user code sets the flag on the context itself.
  store->setBlocked("ACME", "", true);
  // ANA is still blocked as well, yet the context block is the one reported.
  EXPECT_EQ(store->authenticate("ACME", "ANA", "pw").failure, AuthFailure::ContextBlocked);
  store->setBlocked("ACME", "", false);
  // Both blocks must be lifted before ANA can log in again.
  store->setBlocked("ACME", "ANA", false);
  EXPECT_TRUE(store->authenticate("ACME", "ANA", "pw").ok());
}

// Runs at the default cost, so the stored n, r and p must equal the c_Scrypt constants.
// Verification uses each row's own parameters, not the current defaults.
TEST(StoreHashes, SaltedAndVerifiedWithTheirOwnParameters) {
  TempFolder dir;
  Store::initialise(dir.path());
  Store store(dir.path());  // the default cost
  store.addContext("ACME");
  store.addUser("ACME", "ANA", "", "same");
  store.addUser("ACME", "BIA", "", "same");
  auto st = store.database().prepare("SELECT pw_salt, pw_hash, pw_n, pw_r, pw_p FROM users ORDER BY id");
  ASSERT_TRUE(st.step());
  const auto salt1 = st.blob(0), hash1 = st.blob(1);
  EXPECT_EQ(st.int64(2), static_cast<std::int64_t>(c_ScryptN));
  EXPECT_EQ(st.int64(3), c_ScryptR);
  EXPECT_EQ(st.int64(4), c_ScryptP);
  ASSERT_TRUE(st.step());
  // The same password for two users gets different salts and therefore different hashes.
  EXPECT_NE(salt1, st.blob(0));
  EXPECT_NE(hash1, st.blob(1));
  EXPECT_TRUE(store.authenticate("ACME", "BIA", "same").ok());

  // A hash made at another cost (an older or newer setting) still verifies.
  const PasswordHash cheap = hashPassword("same", {1u << 10, 4, 2});
  // ANA's record is replaced with a hash made at other parameters. authenticate must still accept
  // it, and it must still reject a change of case in the password.
  store.database()
      .prepare("UPDATE users SET pw_n = ?, pw_r = ?, pw_p = ?, pw_salt = ?, pw_hash = ? WHERE code = 'ANA'")
      .bind(1, static_cast<std::int64_t>(cheap.v_N))
      .bind(2, static_cast<std::int64_t>(cheap.v_R))
      .bind(3, static_cast<std::int64_t>(cheap.v_P))
      .bindBlob(4, cheap.v_Salt)
      .bindBlob(5, cheap.v_Hash)
      .run();
  EXPECT_TRUE(store.authenticate("ACME", "ANA", "same").ok());
  EXPECT_EQ(store.authenticate("ACME", "ANA", "Same").failure, AuthFailure::WrongPassword);
  // A corrupt or unknown record never verifies.
  PasswordHash unknown = cheap;
  unknown.v_Kdf = "md5";
  EXPECT_FALSE(verifyPassword(unknown, "same"));
  PasswordHash absurd = cheap;
  // N = 3 fails verification even with an otherwise valid record.
  absurd.v_N = 3;  // not a power of two
  EXPECT_FALSE(verifyPassword(absurd, "same"));
  // Trailing zero bytes are part of the password.
  EXPECT_TRUE(verifyPassword(cheap, "same"));
  EXPECT_FALSE(verifyPassword(cheap, std::string("same\0", 5)));
}

// Failed changes leave the old password in force, as the check after them shows. A successful
// change takes the context and user in any case and accepts a high Windows-1252 byte.
TEST_F(StoreTest, PasswordChangeRules) {
  using R = PasswordChangeResult;
  store->addContext("ACME");
  store->addUser("ACME", "ANA", "", "old");
  store->addUser("ACME", "BIA", "", "bia");
  store->setRight("ACME", "BIA", "BloqAlteraSenha", "Sim");

  EXPECT_EQ(store->changePassword("ACME", "ANA", "wrong", "new"), R::WrongPassword);
  EXPECT_EQ(store->changePassword("ACME", "ANA", "old", ""), R::InvalidPassword);
  EXPECT_EQ(store->changePassword("ACME", "ANA", "old", "12345678901"), R::InvalidPassword);
  EXPECT_EQ(store->changePassword("ACME", "NOBODY", "old", "new"), R::UnknownUser);
  EXPECT_EQ(store->changePassword("NOPE", "ANA", "old", "new"), R::UnknownContext);
  EXPECT_TRUE(store->authenticate("ACME", "ANA", "old").ok());

  EXPECT_EQ(store->changePassword("acme", "ana", "old", "n\xEAw"), R::Changed);
  EXPECT_EQ(store->authenticate("ACME", "ANA", "old").failure, AuthFailure::WrongPassword);
  EXPECT_TRUE(store->authenticate("ACME", "ANA", "n\xEAw").ok());

  // The right that blocks the change, set for the user...
  EXPECT_EQ(store->changePassword("ACME", "BIA", "bia", "other"), R::ChangeBlocked);
  EXPECT_TRUE(store->authenticate("ACME", "BIA", "bia").ok());
  // ...or for the context, unless the user's own setting lifts it.
  store->setRight("ACME", "", "BloqAlteraSenha", "Sim");
  EXPECT_EQ(store->changePassword("ACME", "ANA", "n\xEAw", "x"), R::ChangeBlocked);
  store->setRight("ACME", "ANA", "BloqAlteraSenha", "Não");
  EXPECT_EQ(store->changePassword("ACME", "ANA", "n\xEAw", "x"), R::Changed);

  // A blocked user is told UserBlocked only after the old password matches, here x from the last
  // change.
  store->setBlocked("ACME", "ANA", true);
  EXPECT_EQ(store->changePassword("ACME", "ANA", "x", "y"), R::UserBlocked);
}

// Rights resolve as the user's own setting, else the context's, else the LogonRights default.
// rightSettings reports which of the three each value came from.
TEST_F(StoreTest, RightsDefaultsAndOverrides) {
  store->addContext("ACME");
  store->addUser("ACME", "ANA", "", "pw");
  store->addUser("ACME", "BIA", "", "pw");
  const LogonRights defaults;
  EXPECT_EQ(store->effectiveRights("ACME", "ANA"), defaults);
  EXPECT_EQ(store->authenticate("ACME", "ANA", "pw").profile->rights, defaults);
  EXPECT_TRUE(defaults.fields.v_ArvoreUserDestino);
  EXPECT_TRUE(defaults.fields.v_LiberaArquivos);
  EXPECT_FALSE(defaults.fields.v_Administrador);
  EXPECT_FALSE(defaults.fields.v_BloqAlteraSenha);
  EXPECT_EQ(defaults.fields.v_LimiteTamArqFragmentar, 0);

  // Values are matched ignoring case, and a right given for the context applies to every user
  // without one of their own.
  store->setRight("ACME", "", "TemProtocolo", "sim");
  store->setRight("ACME", "", "TipCertDig", "tcd_Obrigatorio");
  // The key is also accepted with the v_ prefix, and the value 0 gives tcd_NaoTem for ANA while
  // BIA keeps the context's tcd_Obrigatorio.
  store->setRight("ACME", "ANA", "v_TipCertDig", "0");
  // 5000000000 does not fit in 32 bits; it must come back whole.
  store->setRight("ACME", "ANA", "LimiteTamArqFragmentar", "5000000000");
  store->setRight("ACME", "ANA", "UserDestPadrao", "VENDAS");
  const LogonRights ana = store->effectiveRights("ACME", "ANA");
  const LogonRights bia = store->effectiveRights("ACME", "BIA");
  EXPECT_TRUE(ana.fields.v_TemProtocolo);
  EXPECT_TRUE(bia.fields.v_TemProtocolo);
  EXPECT_EQ(ana.fields.v_TipCertDig, T_CertDig::tcd_NaoTem);
  EXPECT_EQ(bia.fields.v_TipCertDig, T_CertDig::tcd_Obrigatorio);
  EXPECT_EQ(ana.fields.v_LimiteTamArqFragmentar, 5000000000LL);
  EXPECT_EQ(ana.fields.v_UserDestPadrao, "VENDAS");
  EXPECT_EQ(bia.fields.v_UserDestPadrao, "");

  const auto settings = store->rightSettings("ACME", "ANA");
  // A key missing from the settings list counts as Default.
  auto sourceOf = [&](std::string_view key) {
    for (const auto& s : settings)
      if (s.right->key == key) return s.source;
    return RightSource::Default;
  };
  EXPECT_EQ(sourceOf("TipCertDig"), RightSource::User);
  EXPECT_EQ(sourceOf("TemProtocolo"), RightSource::Context);
  EXPECT_EQ(sourceOf("Aprovador"), RightSource::Default);
  // The context holds TemProtocolo and TipCertDig; ANA holds her three own.
  EXPECT_EQ(store->explicitRights("ACME", "").size(), 2u);
  EXPECT_EQ(store->explicitRights("ACME", "ANA").size(), 3u);

  struct Bad {
    const char* key;
    const char* value;
    StoreError::Kind kind;
  } bad[] = {
      {"NoSuchRight", "1", StoreError::Kind::NotFound},
      {"Administrador", "maybe", StoreError::Kind::Invalid},
      {"RestrCentralMsg", "256", StoreError::Kind::Invalid},
      {"CodProtocoloPadrao", "-1", StoreError::Kind::Invalid},
      {"CodProtocoloPadrao", "12abc", StoreError::Kind::Invalid},
      {"EmbutGabProt", "3", StoreError::Kind::Invalid},
      {"UserOrigemPadrao", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", StoreError::Kind::Invalid},
  };
  // Each pair must throw: an unknown key gives NotFound, while a value that is malformed, negative
  // or out of range gives Invalid. Examples are 256 for RestrCentralMsg and a 26-letter text.
  for (const auto& b : bad) {
    try {
      store->setRight("ACME", "ANA", b.key, b.value);
      ADD_FAILURE() << b.key << "=" << b.value << " accepted";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), b.kind) << b.key << "=" << b.value;
    }
  }
}

// Each key reaches its own field of the logon answer: set one at a time to
// a value other than its default and only that field changes.
TEST_F(StoreTest, EveryRightFillsItsOwnField) {
  // Each right gets its own user, so one setting cannot affect another's check.
  store->addContext("ACME");
  std::size_t n = 0;
  for (const RightInfo& r : allRights()) {
    const std::string user = "U" + std::to_string(n++);
    store->addUser("ACME", user, "", "pw");
    const LogonRights defaults;
    std::string value;
    switch (r.type) {
      // Booleans are flipped from their default: Não when the default is true, Sim when it is
      // false. Integers take their maximum and texts take GRUPO.
      case RightType::Boolean: value = std::get<std::int64_t>(rightValueIn(defaults, r)) ? "Não" : "Sim"; break;
      case RightType::Integer: value = std::to_string(r.max); break;
      case RightType::Text: value = "GRUPO"; break;
    }
    store->setRight("ACME", user, r.key, value);
    LogonRights expected;
    // The expected answer is built through the same parse and apply path. The inequality below
    // makes sure the value differs from the default, so an ignored setting cannot pass unnoticed.
    applyRight(expected, r, parseRightValue(r, value));
    EXPECT_NE(expected, defaults) << r.key;
    EXPECT_EQ(store->effectiveRights("ACME", user), expected) << r.key;
  }
  // 34 is the number of rights allTights lists; a right added or removed changes this count.
  EXPECT_EQ(n, 34u);
}

TEST_F(StoreTest, TemplateVersionComesWithTheDefaultTemplate) {
  store->addContext("ACME");
  store->addUser("ACME", "ANA", "", "pw");
  EXPECT_EQ(store->authenticate("ACME", "ANA", "pw").profile->templateVersion, 0);
  // Adds template code 7 to context 1, the only one, with version 45000.5. Before
  // CodProtocoloPadrao names code 7, the reported version is 0.
  store->database()
      .prepare("INSERT INTO templates (context_id, code, version, description, body) VALUES (1, 7, ?, 'T', x'00')")
      .bind(1, 45000.5)
      .run();
  store->setRight("ACME", "", "CodProtocoloPadrao", "7");
  const auto profile = *store->authenticate("ACME", "ANA", "pw").profile;
  EXPECT_EQ(profile.rights.fields.v_CodProtocoloPadrao, 7);
  EXPECT_EQ(profile.templateVersion, 45000.5);
}

// Quotes, semicolons and comment markers in names and values must be stored and matched as plain
// text.
TEST_F(StoreTest, InjectionLookingNamesAreStoredLiterally) {
  const std::string ctx = "x' OR '1'='1";
  const std::string user = "x');DROP TABLE users;--";
  const std::string group = "\" OR 1=1 --";
  store->addContext(ctx);
  store->addUser(ctx, "PLAIN", "", "pw");
  store->addUser(ctx, user, "Robert'); --", "pw");
  store->addGroup(ctx, group);
  store->addMember(ctx, group, user);
  store->setRight(ctx, user, "UserDestPadrao", "a'--");

  // The text before the first quote must not match the context.
  EXPECT_FALSE(store->findContext("x"));
  ASSERT_EQ(store->users(ctx).size(), 2u);
  EXPECT_EQ(store->findUser(ctx, user)->fullName, "Robert'); --");
  EXPECT_EQ(store->membersOf(ctx, group)[0].code, user);
  EXPECT_EQ(store->effectiveRights(ctx, user).fields.v_UserDestPadrao, "a'--");
  EXPECT_TRUE(store->authenticate(ctx, user, "pw").ok());
  // Appending a comment marker to a real code or context does not reach PLAIN.
  EXPECT_EQ(store->authenticate(ctx, "PLAIN' --", "pw").failure, AuthFailure::UnknownUser);
  EXPECT_EQ(store->authenticate("x' OR '1'='1' --", "PLAIN", "pw").failure, AuthFailure::UnknownContext);
}

}  // namespace
}  // namespace velmar::server
