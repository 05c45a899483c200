// The administration command line, run as the real program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "../support/temp_folder.h"
#include "server/permission_rules.h"
#include "server/store.h"

// The spawned server gets the test's own environment through this.
extern char** environ;

namespace velmar::server {
namespace {

using test::TempFolder;

// Result of one server run; code stays -1 if the spawn fails or the child ends by a signal instead
// of exiting.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the server program with `input` as its standard input (a file, so
// not a terminal) and collects what it prints.
Outcome runServer(const std::vector<std::string>& args, const std::string& input = "") {
  // Each run gets its own folder for the in, out and err files, so runs never share output. The
  // folder is removed on return, after both output files have been read.
  TempFolder io;
  std::ofstream(io.path() / "in", std::ios::binary) << input;
  const std::string program = std::string(VELMAR_BUILD_DIR) + "/server/velmar-server";
  // posix_spawn wants a null-terminated char* array; these pointers borrow from program and args,
  // which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirects descriptors 0, 1 and 2 in the child before the program starts. out and err are new
  // files in a fresh folder, so no truncation flag is needed.
  posix_spawn_file_actions_addopen(&actions, 0, (io.path() / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (io.path() / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (io.path() / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  Outcome o;
  // If the spawn fails there is no child to wait for, and code stays -1.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its status, for example 2 for the usage errors below; a signal leaves
    // -1.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  o.out = slurp(io.path() / "out");
  o.err = slurp(io.path() / "err");
  return o;
}

// Lower-case hex, two digits per byte: 0xAB gives 'a' from 0xAB >> 4 = 10 and 'b' from 0xAB & 15 =
// 11.
std::string hex(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// Base64 of whole 3-byte groups only, with no padding: a 16-byte blob gives 5 groups (20
// characters), and its last byte is dropped. The output is searched for this form of each secret.
std::string base64(const std::vector<unsigned char>& bytes) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // Packs the group big-endian into 24 bits; each shift then takes 6 of them, highest first.
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) s.push_back(table[(v >> shift) & 63]);
  }
  return s;
}

TEST(CommandLine, UserAddedWithAPasswordOnStandardInputCanLogOn) {
  TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  const Outcome first = runServer({"--data", data, "init"});
  EXPECT_EQ(first.code, 0) << first.err;
  // A second init on the same directory succeeds and reports that the directory is already
  // initialised.
  const Outcome again = runServer({"--data", data, "init"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("Already initialised"), std::string::npos);

  ASSERT_EQ(runServer({"--data", data, "add-context", "ACME", "--description", "Acme Ltda"}).code, 0);
  // Typed as UTF-8; the client will send Windows-1252 bytes.
  const Outcome add = runServer({"--data", data, "add-user", "ACME", "JOSÉ", "--name", "José Souza"}, "çaö€1\n");
  ASSERT_EQ(add.code, 0) << add.err;
  ASSERT_EQ(runServer({"--data", data, "add-group", "ACME", "VENDAS", "--kind", "publico"}).code, 0);
  // The member is named in lower case, yet the listing below shows JOSÉ, so user names match
  // without regard to case.
  ASSERT_EQ(runServer({"--data", data, "add-member", "ACME", "VENDAS", "josé"}).code, 0);
  ASSERT_EQ(runServer({"--data", data, "set-right", "ACME", "JOSÉ", "BloqAlteraSenha", "sim"}).code, 0);
  // With no user argument the right is set for the whole context; the per-user listing reports it
  // as coming from the context.
  ASSERT_EQ(runServer({"--data", data, "set-right", "ACME", "TemProtocolo", "1"}).code, 0);

  {
    // The block closes the store before the next server run.
    Store store(data);
    // The password given as single-byte text authenticates; the same text in its UTF-8 spelling,
    // tried below, does not.
    const AuthResult ok = store.authenticate("ACME", "JOSÉ", "\xE7" "a\xF6\x80" "1");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.profile->user.fullName, "José Souza");
    EXPECT_TRUE(ok.profile->rights.fields.v_BloqAlteraSenha);
    EXPECT_TRUE(ok.profile->rights.fields.v_TemProtocolo);
    EXPECT_FALSE(store.authenticate("ACME", "JOSÉ", "çaö€1").ok());
  }

  const Outcome list = runServer({"--data", data, "list"});
  ASSERT_EQ(list.code, 0) << list.err;
  for (const char* expected : {"Context ACME", "JOSÉ", "José Souza", "VENDAS", "members: JOSÉ",
                               "BloqAlteraSenha = Sim", "TemProtocolo = Sim"})
    EXPECT_NE(list.out.find(expected), std::string::npos) << expected << "\n" << list.out;
  // Lower-case context and user names are accepted here too.
  const Outcome rights = runServer({"--data", data, "list", "acme", "josé"});
  ASSERT_EQ(rights.code, 0) << rights.err;
  // Each right is shown with the source of its value: user, context or default.
  EXPECT_NE(rights.out.find("BloqAlteraSenha = Sim  (user)"), std::string::npos) << rights.out;
  EXPECT_NE(rights.out.find("TemProtocolo = Sim  (context)"), std::string::npos);
  EXPECT_NE(rights.out.find("Administrador = Não  (default)"), std::string::npos);

  // Nothing secret is ever printed: not the password, not the hash or salt
  // in any usual spelling.
  Database db(std::filesystem::path(data) / "store.db", false);
  // Only the first users row is read; the context holds JOSÉ alone, so these are his hash and
  // salt.
  auto st = db.prepare("SELECT pw_hash, pw_salt FROM users");
  ASSERT_TRUE(st.step());
  for (const auto& secret : {st.blob(0), st.blob(1)}) {
    // Each secret is searched as hex, as base64 and as raw bytes, in both streams of the add, list
    // and rights runs.
    for (const std::string& form : {hex(secret), base64(secret), std::string(secret.begin(), secret.end())}) {
      for (const Outcome* o : {&list, &rights, &add}) {
        EXPECT_EQ(o->out.find(form), std::string::npos);
        EXPECT_EQ(o->err.find(form), std::string::npos);
      }
    }
  }
  // The typed password itself must not be echoed.
  for (const Outcome* o : {&list, &rights, &add}) EXPECT_EQ(o->out.find("çaö€1"), std::string::npos);
}

// Usage errors exit with 2 and failures found while running exit with 1, each with a message on
// standard error.
TEST(CommandLine, ErrorsAndExitCodes) {
  TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  // An existing directory that was never initialised, for the case that must say to run init
  // first.
  const std::string empty = (dir.path() / "empty").string();
  std::filesystem::create_directory(empty);
  ASSERT_EQ(runServer({"--data", data, "init"}).code, 0);
  ASSERT_EQ(runServer({"--data", data, "add-context", "ACME"}).code, 0);
  ASSERT_EQ(runServer({"--data", data, "add-user", "ACME", "ANA"}, "pw\n").code, 0);

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string message;
  } cases[] = {
      {{}, "", 2, "no command given"},
      {{"init"}, "", 2, "--data DIR is required"},
      {{"--data", data, "frobnicate"}, "", 2, "unknown command"},
      {{"--data", data, "add-user", "ACME"}, "", 2, "usage: velmar-server --data DIR add-user"},
      {{"--data", data, "add-user", "ACME", "BIA", "--password", "x"}, "", 2, "never taken from the command line"},
      {{"--data", data, "add-user", "ACME", "BIA", "--password=x"}, "", 2, "never taken from the command line"},
      {{"--data", data, "add-group", "ACME", "G", "--kind", "odd"}, "", 2, "--kind must be"},
      {{"--data", data, "list", "--verbose"}, "", 2, "unknown option --verbose"},
      {{"--data", empty, "list"}, "", 1, "run init first"},
      {{"--data", data, "add-user", "NOPE", "BIA"}, "pw\n", 1, "no context \"NOPE\""},
      {{"--data", data, "add-user", "ACME", "ana"}, "pw\n", 1, "already exists"},
      {{"--data", data, "add-user", "ACME", "BIA"}, "12345678901\n", 1, "longer than 10"},
      {{"--data", data, "add-user", "ACME", "BIA"}, "用户\n", 1, "Windows-1252"},
      {{"--data", data, "add-user", "ACME", "BIA"}, "\n", 1, "password is empty"},
      {{"--data", data, "add-user", "ACME", "BIA"}, "", 1, "standard input ended"},
      {{"--data", data, "add-context", "A:B"}, "", 1, "may not contain ':' or '@'"},
      {{"--data", data, "set-right", "ACME", "Administrador", "talvez"}, "", 1, "expected Sim or Não"},
      {{"--data", data, "set-right", "ACME", "NOBODY", "Administrador", "sim"}, "", 1, "no user \"NOBODY\""},
      {{"--data", data, "set-right", "ACME", "Nada", "sim"}, "", 1, "no right named \"Nada\""},
  };
  // Every case runs against the same data directory; the joined arguments label any failure.
  for (const Case& c : cases) {
    const Outcome o = runServer(c.args, c.input);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(o.code, c.code) << shown << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << shown << "\n" << o.err;
  }
  // None of the failures added a user.
  EXPECT_EQ(Store(data).users("ACME").size(), 1u);
}

TEST(CommandLine, DemoBuildsAContextWithTwoWorkingUsers) {
  TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  const Outcome demo = runServer({"--data", data, "demo"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  std::map<std::string, std::string> passwords;
  // Matches lines that start with two spaces, then ANA or BRUNO, then spaces, and takes the next
  // word as that user's password. The map keeps one entry per name, hence the size check.
  const std::regex line(R"(\n  (ANA|BRUNO) +(\S+))");
  for (std::sregex_iterator it(demo.out.begin(), demo.out.end(), line), end; it != end; ++it)
    passwords[(*it)[1]] = (*it)[2];
  ASSERT_EQ(passwords.size(), 2u) << demo.out;
  EXPECT_NE(passwords["ANA"], passwords["BRUNO"]);
  {
    Store store(data);
    const AuthResult ana = store.authenticate("DEMO", "ANA", passwords["ANA"]);
    ASSERT_TRUE(ana.ok());
    EXPECT_TRUE(ana.profile->rights.fields.v_Administrador);
    const AuthResult bruno = store.authenticate("DEMO", "BRUNO", passwords["BRUNO"]);
    ASSERT_TRUE(bruno.ok());
    EXPECT_FALSE(bruno.profile->rights.fields.v_Administrador);
    EXPECT_EQ(store.membersOf("DEMO", "EQUIPE").size(), 2u);
  }
  // A second demo on the same directory fails with 1 because its users already exist.
  const Outcome again = runServer({"--data", data, "demo"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  // Printed once: listing never shows them.
  const Outcome list = runServer({"--data", data, "list"});
  // The demo passwords appear only in the demo output, not in a later listing.
  EXPECT_EQ(list.out.find(passwords["ANA"]), std::string::npos);

  const std::string other = (dir.path() / "other").string();
  // With this switch the first input line is ANA's password and the second is BRUNO's; neither is
  // printed.
  const Outcome given = runServer({"--data", other, "demo", "--passwords-from-stdin"}, "ana-pw\nbruno-pw\n");
  ASSERT_EQ(given.code, 0) << given.err;
  EXPECT_EQ(given.out.find("ana-pw"), std::string::npos);
  Store store(other);
  EXPECT_TRUE(store.authenticate("DEMO", "ANA", "ana-pw").ok());
  EXPECT_TRUE(store.authenticate("DEMO", "BRUNO", "bruno-pw").ok());
}

TEST(CommandLine, PermissionRulesAndMembershipsAreSetListedAndCleared) {
  TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  ASSERT_EQ(runServer({"--data", data, "demo"}).code, 0);
  // Prefixes every command with the data directory; the demo run above created the DEMO context.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data});
    return runServer(args);
  };
  const Outcome set = run({"set-permission", "DEMO", "EQUIPE", "todos", "Send,converse"});
  ASSERT_EQ(set.code, 0) << set.err;
  // The rights are written back in lower case, while the grantee is echoed as typed.
  EXPECT_EQ(set.out, "Rule from EQUIPE to todos: send,converse\n");
  // Names match without regard to case, so the next rule from BRUNO to ANA replaces this one
  // instead of adding a second.
  ASSERT_EQ(run({"set-permission", "DEMO", "bruno", "ANA", "all"}).code, 0);
  ASSERT_EQ(run({"set-permission", "DEMO", "BRUNO", "ANA", "receive"}).code, 0);  // replaces
  const Outcome listed = run({"list", "DEMO"});
  // The listing counts two rules and shows every name in upper case.
  EXPECT_NE(listed.out.find("  permission rules (2):\n    BRUNO -> ANA: receive\n    EQUIPE -> TODOS: send,converse\n"),
            std::string::npos)
      << listed.out;

  // Clearing the BRUNO rule leaves only the EQUIPE rule, and removing ANA leaves EQUIPE with one
  // member.
  ASSERT_EQ(run({"clear-permission", "DEMO", "BRUNO", "ANA"}).code, 0);
  ASSERT_EQ(run({"remove-member", "DEMO", "EQUIPE", "ANA"}).code, 0);
  {
    Store store(data);
    const auto rules = permissionRules(store, "DEMO");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].grantor.code, "EQUIPE");
    EXPECT_EQ(store.membersOf("DEMO", "EQUIPE").size(), 1u);
  }

  // Rule and membership errors exit with 1; a missing rights argument is a usage error and exits
  // with 2.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"set-permission", "DEMO", "BRUNO", "ANA", "send,fly"}, 1, "rights are \"all\", \"none\" or a list"},
      {{"set-permission", "DEMO", "NINGUEM", "ANA", "send"}, 1, "no user or group \"NINGUEM\""},
      {{"set-permission", "DEMO", "TODOS", "ANA", "send"}, 1, "not by TODOS"},
      {{"set-permission", "DEMO", "BRUNO", "ANA"}, 2, "usage: velmar-server --data DIR set-permission"},
      {{"clear-permission", "DEMO", "BRUNO", "ANA"}, 1, "no rule from BRUNO to ANA"},
      {{"remove-member", "DEMO", "EQUIPE", "ANA"}, 1, "not a member"},
      {{"add-group", "DEMO", "Todos"}, 1, "names everyone of the context"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.code, c.code) << c.args[0] << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args[0] << "\n" << o.err;
  }
}

// Every command, the stdin-password option, the exit-status section and every right key from
// allRights() must appear in the help text.
TEST(CommandLine, HelpDescribesEveryCommandAndRight) {
  const Outcome help = runServer({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* command : {"init", "add-context", "add-user", "set-password", "add-group", "add-member",
                              "remove-member", "set-permission", "clear-permission", "add-login", "set-right",
                              "block", "unblock", "list", "demo",
                              "--passwords-from-stdin", "Exit status"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  for (const RightInfo& r : allRights()) EXPECT_NE(help.out.find(r.key), std::string::npos) << r.key;
}

}  // namespace
}  // namespace velmar::server
