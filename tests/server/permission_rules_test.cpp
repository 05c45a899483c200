// Permission rules in the store: who holds which right toward whom.
#include <gtest/gtest.h>

#include <memory>

#include "../support/temp_folder.h"
#include "server/mailbox_store.h"
#include "server/permission_rules.h"
#include "server/store.h"

namespace velmar::server {
namespace {

using test::TempFolder;

// The same small scrypt parameters as the mailbox tests, so adding the four users stays quick.
constexpr ScryptCost c_TestCost{1u << 10, 8, 1};

// Context C: ANA and BRUNO in VENDAS, CARLA alone, DAVI in no group; groups
// VENDAS, COMPRAS (CARLA) and PADRAO (nobody).
class PermissionRulesTest : public ::testing::Test {
 protected:
  // Users get empty full names and no rights, so each is unrestricted until restrict is called.
  PermissionRulesTest() {
    Store::initialise(dir.path());
    store = std::make_unique<Store>(dir.path(), c_TestCost);
    store->addContext("C");
    for (const char* u : {"ANA", "BRUNO", "CARLA", "DAVI"}) store->addUser("C", u, "", "pw");
    for (const char* g : {"VENDAS", "COMPRAS", "PADRAO"}) store->addGroup("C", g);
    store->addMember("C", "VENDAS", "ANA");
    store->addMember("C", "VENDAS", "BRUNO");
    store->addMember("C", "COMPRAS", "CARLA");
  }
  // The user's permissions as a logon would give them.
  UserPermissions of(const char* user) {
    const ContextInfo ctx = *store->findContext("C");
    // Rebuilt on each call from the context id, the user id and the user's effective rights, so
    // rules and rights changed earlier in a test are seen.
    return UserPermissions(*store, ctx.id, store->findUser("C", user)->id, store->effectiveRights("C", user));
  }
  std::int64_t userId(const char* user) { return store->findUser("C", user)->id; }
  std::int64_t groupId(const char* group) { return store->findGroup("C", group)->id; }
  // Turns restrictions on; without them toward grants every right, as the second test shows.
  void restrict(const char* user) { store->setRight("C", user, "HaRestricoes", "Sim"); }

  TempFolder dir;
  std::unique_ptr<Store> store;
};

TEST_F(PermissionRulesTest, RightsReachAUserThroughItsOwnRulesItsGroupsAndItsDefaultGroup) {
  // DAVI belongs to no group; his default group PADRAO gives him PADRAO's rule toward everyone
  // although he is not a member.
  for (const char* u : {"ANA", "BRUNO", "CARLA", "DAVI"}) restrict(u);
  setPermissionRule(*store, "C", "ANA", "CARLA", parsePermissionRights("send"));
  setPermissionRule(*store, "C", "VENDAS", "COMPRAS", parsePermissionRights("receive,converse"));
  setPermissionRule(*store, "C", "PADRAO", "TODOS", parsePermissionRights("send"));
  setPermissionRule(*store, "C", "COMPRAS", "DAVI", parsePermissionRights("remove,remove-other"));
  store->setRight("C", "DAVI", "GrupoPadraoPermissoes", "padrao");  // matched without regard to case

  struct Case {
    const char* user;
    PartyKind kind;
    const char* target;
    PermissionRights expected;
  };
  const PermissionRights none;
  const Case cases[] = {
      {"ANA", PartyKind::User, "CARLA", {.send = true}},                       // her own rule
      {"BRUNO", PartyKind::User, "CARLA", none},                               // ANA's rule is not his
      {"ANA", PartyKind::Group, "COMPRAS", {.receive = true, .converse = true}},  // through VENDAS
      {"BRUNO", PartyKind::Group, "COMPRAS", {.receive = true, .converse = true}},
      {"CARLA", PartyKind::Group, "COMPRAS", none},  // the rule is from the group, not toward it
      {"CARLA", PartyKind::User, "DAVI", {.remove = true, .removeOther = true}},
      {"DAVI", PartyKind::User, "ANA", {.send = true}},  // default group's rule toward everyone
      {"DAVI", PartyKind::Group, "VENDAS", {.send = true}},
      {"ANA", PartyKind::User, "DAVI", none},
      {"DAVI", PartyKind::Everyone, nullptr, {.send = true}},
      {"ANA", PartyKind::Everyone, nullptr, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " toward " + (c.target ? c.target : "TODOS"));
    // Everyone has no id of its own, so 0 is passed.
    const std::int64_t id = c.kind == PartyKind::User    ? userId(c.target)
                            : c.kind == PartyKind::Group ? groupId(c.target)
                                                         : 0;
    EXPECT_EQ(of(c.user).toward(c.kind, id), c.expected);
  }

  EXPECT_EQ(of("ANA").maySendTo("carla"), ErrorCode::Success);
  EXPECT_EQ(of("BRUNO").maySendTo("CARLA"), ErrorCode::NoPermissionForFunction);
  EXPECT_EQ(of("ANA").maySendTo("TODOS"), ErrorCode::NoPermissionForFunction);
  EXPECT_EQ(of("DAVI").maySendTo("TODOS"), ErrorCode::Success);
  EXPECT_EQ(of("DAVI").maySendTo("NINGUEM"), ErrorCode::RecipientNotFound);
}

TEST_F(PermissionRulesTest, WithoutRestrictionsEverythingIsAllowed) {
  // An unrestricted user holds every right toward every party and may send to everyone and to any
  // group.
  EXPECT_FALSE(of("BRUNO").restricted());
  EXPECT_EQ(of("BRUNO").toward(PartyKind::User, userId("CARLA")), PermissionRights::all());
  EXPECT_EQ(of("BRUNO").maySendTo("TODOS"), ErrorCode::Success);
  EXPECT_EQ(of("BRUNO").maySendTo("COMPRAS"), ErrorCode::Success);
  // The same user with restrictions and no rule may send to no one.
  restrict("BRUNO");
  EXPECT_EQ(of("BRUNO").maySendTo("COMPRAS"), ErrorCode::NoPermissionForFunction);
}

TEST_F(PermissionRulesTest, SettingReplacesClearingRemovesAndNamesAreChecked) {
  restrict("ANA");
  setPermissionRule(*store, "C", "ANA", "BRUNO", parsePermissionRights("send,receive"));
  // The second rule, named in lower case, replaces the first instead of merging: only converse
  // remains, one rule is listed, and its target keeps the code "BRUNO".
  setPermissionRule(*store, "C", "ANA", "bruno", parsePermissionRights("converse"));
  EXPECT_EQ(of("ANA").toward(PartyKind::User, userId("BRUNO")), PermissionRights{.converse = true});
  const auto rules = permissionRules(*store, "C");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].grantor.code, "ANA");
  EXPECT_EQ(rules[0].target.code, "BRUNO");

  clearPermissionRule(*store, "C", "ANA", "BRUNO");
  EXPECT_FALSE(of("ANA").toward(PartyKind::User, userId("BRUNO")).any());
  EXPECT_THROW(clearPermissionRule(*store, "C", "ANA", "BRUNO"), StoreError);
  EXPECT_THROW(setPermissionRule(*store, "C", "ANA", "NINGUEM", {}), StoreError);
  EXPECT_THROW(setPermissionRule(*store, "C", "TODOS", "ANA", {}), StoreError);
  EXPECT_THROW(setPermissionRule(*store, "X", "ANA", "BRUNO", {}), StoreError);

  // "TODOS" names everyone: no user, group or login takes it.
  EXPECT_THROW(store->addGroup("C", "todos"), StoreError);
  EXPECT_THROW(store->addUser("C", "TODOS", "", "pw"), StoreError);
  EXPECT_THROW(store->addAlternativeLogin("C", "ANA", "Todos"), StoreError);
}

TEST_F(PermissionRulesTest, RightsTextsRoundTrip) {
  // Parsing ignores case and takes comma-separated names; formatting writes them in a fixed order,
  // so "converse,send" becomes "send,converse".
  EXPECT_EQ(parsePermissionRights("Send,REMOVE-OTHER"), (PermissionRights{.send = true, .removeOther = true}));
  EXPECT_EQ(parsePermissionRights("all"), PermissionRights::all());
  EXPECT_EQ(parsePermissionRights("none"), PermissionRights{});
  EXPECT_EQ(formatPermissionRights(parsePermissionRights("converse,send")), "send,converse");
  EXPECT_EQ(formatPermissionRights({}), "none");
  // All five rights give 31 and receive alone gives 2. Empty text, a trailing comma, an unknown
  // word and space-separated words all throw.
  EXPECT_EQ(PermissionRights::all().bits(), 31);
  EXPECT_EQ(PermissionRights{.receive = true}.bits(), 2);
  for (const char* bad : {"", "send,", "enviar", "send receive"}) EXPECT_THROW(parsePermissionRights(bad), StoreError) << bad;
}

TEST_F(PermissionRulesTest, TodosReachesEveryUserOfTheContextAndGroupsTheirMembers) {
  store->addContext("D");
  store->addUser("D", "OUTRO", "", "pw");
  const auto everyone = resolveAddressee(*store, store->findContext("C")->id, "todos");
  ASSERT_TRUE(everyone);
  std::vector<std::int64_t> ids;
  for (const Recipient& r : *everyone) {
    ids.push_back(r.userId);
    EXPECT_FALSE(r.viaGroupId);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{userId("ANA"), userId("BRUNO"), userId("CARLA"), userId("DAVI")}));
  const auto vendas = resolveAddressee(*store, store->findContext("C")->id, "VENDAS");
  ASSERT_TRUE(vendas);
  EXPECT_EQ(*vendas, (std::vector<Recipient>{{userId("ANA"), groupId("VENDAS")}, {userId("BRUNO"), groupId("VENDAS")}}));
  // Removing a member shrinks the group's recipients to one; removing the same member again
  // throws.
  store->removeMember("C", "VENDAS", "ANA");
  EXPECT_EQ(resolveAddressee(*store, store->findContext("C")->id, "VENDAS")->size(), 1u);
  EXPECT_THROW(store->removeMember("C", "VENDAS", "ANA"), StoreError);
}

}  // namespace
}  // namespace velmar::server
