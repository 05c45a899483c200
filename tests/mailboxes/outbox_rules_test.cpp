// The outbox's rules without a window: the list file (what survives a
// restart, atomic replacement, its mode, counts that lie), removal and
// clearing (the outbox's own files go, a user's source file never), cloning,
// closing (composed messages never sent are deleted, sent ones kept), the
// popup menu, the input fields and the destination field's keys.

#include "mailboxes/outbox_rules.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>

#include "../support/temp_folder.h"
#include "../support/scripted_boxes.h"
#include "common/atomic_file.h"
#include "common/message_box.h"
#include "common/profile_file.h"

namespace velmar {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// Answers questions from a list (No when it runs out) and records every box.
using test::ScriptedBoxes;

// Every test gets a fresh temporary folder, a scripted presenter and a log that collects each line
// the outbox functions report.
class OutboxRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
    files.messageFolder = (dir / "MsgTx").string();
    // The list file sits two folders below the temporary root, so writing it must create those
    // folders; the first test checks the mode of its parent.
    files.listFile = dir / "Orv/Velmarion/VelmarCl.LCS";
    files.log = [this](const std::string& line) { log.push_back(line); };
  }
  // Drops the scripted presenter, which boxes points into, after each test.
  void TearDown() override { setMessagePresenter(nullptr); }

  // The cipher key holds a space, '=' and quotes, so every list round trip also tests how such a
  // value is stored and read.
  OutboxRow row(const std::string& name, const std::string& folder, const std::string& state = c_NaoEnviado) {
    OutboxRow r;
    r[OutboxColumn::Name] = name;
    r[OutboxColumn::Subject] = "Assunto de " + name;
    r[OutboxColumn::Addressees] = "BRUNO;EQUIPE";
    r[OutboxColumn::State] = state;
    r[OutboxColumn::Folder] = folder;
    r[OutboxColumn::CipherKey] = "chave=secreta \"x\"";
    return r;
  }
  // A user's source file and its row.
  std::size_t userFile(const std::string& name, bool marked) {
    dir.write("docs/" + name, "conteúdo");
    return model.appendRow(row(name, (dir / "docs").string()), marked);
  }
  // A composed message in the messages folder.
  std::size_t message(const std::string& name, bool marked, const std::string& state = c_NaoEnviado) {
    dir.write("MsgTx/" + name, "mensagem");
    // The row's folder ends with '/', while files.messageFolder has none; the tests expect the
    // rows to be recognised as messages all the same.
    return model.appendRow(row(name, (dir / "MsgTx/").string(), state), marked);
  }

  TempFolder dir;
  ScriptedBoxes* boxes = nullptr;
  OutboxFiles files;
  OutboxModel model;
  std::vector<std::string> log;
};

TEST_F(OutboxRules, ListFileKeepsOnlyMarkedRowsAllMarkedWithEveryColumn) {
  userFile("a.txt", true);
  userFile("b.txt", false);
  const std::size_t c = userFile("c.txt", true);
  OutboxRow tricky = model.row(c);
  // Leading and trailing spaces, commas, semicolons, quotes and non-ASCII letters must all survive
  // the round trip unchanged.
  tricky[OutboxColumn::Subject] = "  espaços, vírgulas; \"aspas\" e ç ";
  tricky[OutboxColumn::PartitionFolder] = "/tmp/x.Parts";
  model.setRow(c, tricky);
  ASSERT_TRUE(f_GravaListaArquivos(model, files.listFile, files.log));

  OutboxModel reopened;
  // The stale row must be gone after reading, because reading replaces the whole list.
  reopened.appendRow(row("stale", "/x"), false);  // reading replaces the list
  // Only the marked rows a and c are written, so two rows are read back.
  EXPECT_EQ(f_LeListaArquivos(reopened, files.listFile, files.log), 2u);
  ASSERT_EQ(reopened.rowCount(), 2u);
  EXPECT_EQ(reopened.row(0), model.row(0));
  EXPECT_EQ(reopened.row(1), tricky);  // the key column too: only the view blanks it
  EXPECT_EQ(reopened.markedRows(), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(log.empty());

  struct stat st {};
  ASSERT_EQ(::stat(files.listFile.c_str(), &st), 0);
  // The list file is readable only by its owner (0600) and its folder is 0700.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(files.listFile.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const ProfileFile written = [&] {
    ProfileFile p;
    p.load(files.listFile);
    return p;
  }();
  // Rows are numbered from 0 among the written ones, so c.txt, the second marked row, is Linha1
  // with its name under key "0" and Chk "Sim".
  EXPECT_EQ(written.read("Lista", "Quantidade"), "2");
  EXPECT_EQ(written.read("Linha1", "0"), "c.txt");
  EXPECT_EQ(written.read("Linha1", "Chk"), "Sim");
}

TEST_F(OutboxRules, ListFileReadingTrustsNoCount) {
  struct Case {
    std::string quantity;
    std::size_t rows;
  };
  // Linha0 is marked with lowercase "sim", Linha1 is "Não" and there is no Linha2. Quantity 4 or
  // 2147483647 still yields two rows, so reading stops at the missing section rather than trusting
  // the count; "-5" and "x" read nothing.
  const std::string body =
      "[Linha0]\r\n0=a.txt\r\nChk=sim\r\n[Linha1]\r\n0=b.txt\r\nChk=Não\r\n[Linha3]\r\n0=d.txt\r\nChk=Sim\r\n";
  for (const Case& c : std::vector<Case>{{"1", 1}, {"2", 2}, {"4", 2}, {"2147483647", 2}, {"-5", 0}, {"x", 0}}) {
    test::writeFile(files.listFile, "[Lista]\r\nQuantidade=" + c.quantity + "\r\n" + body);
    // The return value counts marked rows read, here 1 whenever at least one row is read, while
    // rowCount counts every row.
    EXPECT_EQ(f_LeListaArquivos(model, files.listFile, files.log), c.rows >= 1 ? 1u : 0u) << c.quantity;
    EXPECT_EQ(model.rowCount(), c.rows) << c.quantity;
    EXPECT_EQ(model.marks().v_QtdMarcados(), c.rows >= 1 ? 1u : 0u) << c.quantity;
  }
  fs::remove(files.listFile);
  // A missing list file reads zero rows and logs nothing.
  EXPECT_EQ(f_LeListaArquivos(model, files.listFile, files.log), 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(OutboxRules, AKilledWriteLeavesTheOldListFile) {
  userFile("antigo.txt", true);
  ASSERT_TRUE(f_GravaListaArquivos(model, files.listFile, files.log));
  const std::string before = test::readFile(files.listFile);
  // Two hundred more rows make the new content clearly differ from the old file, so a partial
  // write could not go unnoticed.
  for (int i = 0; i < 200; ++i) userFile("novo" + std::to_string(i) + ".txt", true);

  // The write is killed in a child process, so the test process survives to inspect the file
  // afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Half of the bytes reach the temporary file, then the process dies.
    atomicWriteCalls().write = [](int fd, const void* data, size_t size) -> ssize_t {
      (void)::write(fd, data, size / 2);
      ::raise(SIGKILL);
      return -1;
    };
    f_GravaListaArquivos(model, files.listFile, files.log);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The old file is unchanged byte for byte, so the half-written bytes never replaced it.
  EXPECT_EQ(test::readFile(files.listFile), before);
  OutboxModel reopened;
  EXPECT_EQ(f_LeListaArquivos(reopened, files.listFile, files.log), 1u);
  EXPECT_EQ(reopened.row(0)[OutboxColumn::Name], "antigo.txt");
}

TEST_F(OutboxRules, AFailedWriteIsLoggedAndKeepsTheOldFile) {
  userFile("a.txt", true);
  ASSERT_TRUE(f_GravaListaArquivos(model, files.listFile, files.log));
  const std::string before = test::readFile(files.listFile);
  userFile("b.txt", true);
  // The rename hook fails with EIO, so the write fails at the step that replaces the old file.
  atomicWriteCalls().rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(f_GravaListaArquivos(model, files.listFile, files.log));
  // The system calls are restored before the assertions, so a failing assertion cannot leave the
  // hook in place for later tests.
  atomicWriteCalls() = systemAtomicWriteCalls();
  EXPECT_EQ(test::readFile(files.listFile), before);
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 succeeds only at index 0, so this checks that the log line starts with
  // the prefix.
  EXPECT_EQ(log[0].rfind("Erro grava historico sa\u00EDdas: ", 0), 0u) << log[0];
}

TEST_F(OutboxRules, RemovingMarkedRowsNeverDeletesASourceFile) {
  userFile("a.txt", true);
  userFile("b.txt", false);
  userFile("c.txt", true);
  // A row whose folder is the messages folder but that is marked: its file stays too.
  message("marcada.msg", true);
  // Answering No removes nothing and returns false, after the confirmation box was shown.
  boxes->answers = {false};
  EXPECT_FALSE(p_ExcluiItensMarcados(model, files));
  EXPECT_EQ(model.rowCount(), 4u);
  EXPECT_EQ(boxes->shown.back(), c_MsgConfirmaRemocao);

  boxes->answers = {true};
  // Answering Yes removes the three marked rows, leaving b.txt, and every file stays on disk,
  // including the marked message.
  EXPECT_TRUE(p_ExcluiItensMarcados(model, files));
  ASSERT_EQ(model.rowCount(), 1u);
  EXPECT_EQ(model.row(0)[OutboxColumn::Name], "b.txt");
  for (const char* f : {"docs/a.txt", "docs/b.txt", "docs/c.txt", "MsgTx/marcada.msg"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
}

TEST_F(OutboxRules, APartitionFolderGoesOnlyWithTheLastRowNamingIt) {
  const fs::path parts = dir / "tmp/grande.bin.0A1B2C3D.Parts";
  dir.write("tmp/grande.bin.0A1B2C3D.Parts/grande.bin.0.part", "p0");
  dir.write("tmp/grande.bin.0A1B2C3D.Parts/Info.ini", "[File]");
  const std::size_t a = userFile("grande.bin", true);
  OutboxRow r = model.row(a);
  r[OutboxColumn::PartitionFolder] = parts.string();
  model.setRow(a, r);
  // The clone is appended at index 1 with the same PartitionFolder, so two rows now name the
  // folder.
  ASSERT_EQ(p_Clonar(model, a), std::optional<std::size_t>(1));
  // A row naming some other folder in that column never removes it.
  const std::size_t odd = userFile("outro.txt", false);
  OutboxRow o = model.row(odd);
  o[OutboxColumn::PartitionFolder] = (dir / "docs").string();
  model.setRow(odd, o);

  // Removing the clone leaves the folder, since row 0 still names it; removing row 0 then deletes
  // it; the last removal hits outro.txt's row, whose docs folder is not a partition folder.
  p_ExcluiItem(model, 1, files);
  EXPECT_TRUE(fs::exists(parts / "grande.bin.0.part"));
  p_ExcluiItem(model, 0, files);
  EXPECT_FALSE(fs::exists(parts));
  p_ExcluiItem(model, 0, files);
  EXPECT_TRUE(fs::exists(dir / "docs/outro.txt"));
  EXPECT_EQ(model.rowCount(), 0u);

  // With no row given, nothing is removed and c_MsgSelecioneItem is shown.
  p_ExcluiItem(model, std::nullopt, files);
  EXPECT_EQ(boxes->shown.back(), c_MsgSelecioneItem);
}

TEST_F(OutboxRules, RemovingAnUnmarkedMessageDeletesItUnlessSentOrSavedAgain) {
  message("rascunho.msg", false);
  message("enviada.msg", false, c_EnviadoOk);
  message("salva.msg", false);
  // The unsent unmarked message's file is deleted; the sent one's is kept even though its row
  // goes.
  p_ExcluiItem(model, 0, files);
  EXPECT_FALSE(fs::exists(dir / "MsgTx/rascunho.msg"));
  p_ExcluiItem(model, 0, files);
  EXPECT_TRUE(fs::exists(dir / "MsgTx/enviada.msg"));
  // The editor wrote the message again under its name and replaces the row.
  p_ExcluiItem(model, 0, files, dir / "MsgTx/salva.msg");
  EXPECT_TRUE(fs::exists(dir / "MsgTx/salva.msg"));
  EXPECT_EQ(model.rowCount(), 0u);
}

TEST_F(OutboxRules, ClosingDeletesOnlyUnmarkedMessagesNeverSentAndWritesTheList) {
  message("rascunho.msg", false);
  message("enviada.msg", false, c_EnviadoOk);
  message("pendente.msg", true);
  userFile("solto.txt", false);
  // Case and a trailing separator do not hide the messages folder.
  files.messageFolder = (dir / "msgtx").string();
  files.messageFolder.replace(files.messageFolder.size() - 5, 5, "MSGTX/");
  struct Case {
    bool transmitting, interact;
    std::size_t marked;
    OutboxCloseStep step;
  };
  // Transmitting always refuses; otherwise asking to send needs interaction and at least one
  // marked row, and the other cases close.
  for (const Case& c : std::vector<Case>{{true, true, 3, OutboxCloseStep::Refuse},
                                         {false, true, 1, OutboxCloseStep::AskToSend},
                                         {false, false, 1, OutboxCloseStep::Close},
                                         {false, true, 0, OutboxCloseStep::Close}})
    EXPECT_EQ(outboxCloseStep(c.transmitting, c.interact, c.marked), c.step);

  // Without interaction no list is written, the unmarked never-sent message is deleted, and the
  // sent message, the marked message and the user's file are kept.
  p_FechaCaixaSaida(model, files, false);
  EXPECT_FALSE(fs::exists(files.listFile));  // a script that may not interact writes no list
  EXPECT_FALSE(fs::exists(dir / "MsgTx/rascunho.msg"));
  EXPECT_TRUE(fs::exists(dir / "MsgTx/enviada.msg"));
  EXPECT_TRUE(fs::exists(dir / "MsgTx/pendente.msg"));
  EXPECT_TRUE(fs::exists(dir / "docs/solto.txt"));
  // With interaction the list is written holding only the marked pending message.
  p_FechaCaixaSaida(model, files, true);
  OutboxModel reopened;
  EXPECT_EQ(f_LeListaArquivos(reopened, files.listFile, files.log), 1u);
  EXPECT_EQ(reopened.row(0)[OutboxColumn::Name], "pendente.msg");
}

TEST_F(OutboxRules, ClearingDeletesMarkedMessagesAndTheListFile) {
  message("pendente.msg", true);
  userFile("a.txt", true);
  ASSERT_TRUE(f_GravaListaArquivos(model, files.listFile, files.log));
  boxes->answers = {false};
  // Answering No keeps both rows.
  EXPECT_FALSE(p_LimpaCaixaSaida(model, files));
  EXPECT_EQ(model.rowCount(), 2u);
  boxes->answers = {true};
  // Answering Yes empties the outbox, deletes the marked message's file and the list file, and
  // keeps the user's file.
  EXPECT_TRUE(p_LimpaCaixaSaida(model, files));
  EXPECT_EQ(model.rowCount(), 0u);
  EXPECT_FALSE(fs::exists(dir / "MsgTx/pendente.msg"));
  EXPECT_TRUE(fs::exists(dir / "docs/a.txt"));
  EXPECT_FALSE(fs::exists(files.listFile));
}

TEST_F(OutboxRules, CloneCopiesEveryColumnAndTheMark) {
  userFile("a.txt", true);
  userFile("b.txt", false);
  // Without a row nothing is cloned and no index comes back.
  EXPECT_EQ(p_Clonar(model, std::nullopt), std::nullopt);
  // Clones are appended at the end, so cloning rows 0 and 1 yields 2 and 3, and the mark is
  // copied: rows 0 and 2 are marked.
  EXPECT_EQ(p_Clonar(model, 0), std::optional<std::size_t>(2));
  EXPECT_EQ(p_Clonar(model, 1), std::optional<std::size_t>(3));
  EXPECT_EQ(model.row(2), model.row(0));
  EXPECT_EQ(model.row(3), model.row(1));
  EXPECT_EQ(model.markedRows(), (std::vector<std::size_t>{0, 2}));
}

TEST_F(OutboxRules, PopupMenuEnabling) {
  userFile("a.txt", false);
  const std::size_t pkg = userFile("p.vpk", false);
  OutboxRow r = model.row(pkg);
  r[OutboxColumn::PackageType] = "2";
  model.setRow(pkg, r);
  OutboxMenuInput in{.listEnabled = true, .rows = 2, .focused = std::nullopt, .clipboardHasFiles = false};
  OutboxMenuState s = outboxMenuState(model, in);
  // With no focused row every entry tied to a row is off, while clear and print need only rows in
  // the list.
  EXPECT_FALSE(s.remove || s.clone || s.properties || s.packageContents || s.paste);
  EXPECT_TRUE(s.clear && s.print);
  in.focused = 0;
  s = outboxMenuState(model, in);
  EXPECT_TRUE(s.remove && s.clone && s.properties);
  // A plain row has no PackageType, so it offers no package contents.
  EXPECT_FALSE(s.packageContents);
  in.focused = pkg;
  in.clipboardHasFiles = true;
  s = outboxMenuState(model, in);
  EXPECT_TRUE(s.packageContents && s.paste);
  in.listEnabled = false;
  s = outboxMenuState(model, in);
  // A disabled list turns the row entries off even with a focused package row.
  EXPECT_FALSE(s.remove || s.clone || s.properties);
  OutboxModel empty;
  // With no rows, clear, print and remove are off even when focused names row 0.
  s = outboxMenuState(empty, {.listEnabled = true, .rows = 0, .focused = 0, .clipboardHasFiles = false});
  EXPECT_FALSE(s.clear || s.print || s.remove);

  for (const auto& [type, package] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"1", true}, {"2", true}, {"3", true}, {"4", false}, {"", false}, {"x", false}}) {
    OutboxRow t;
    t[OutboxColumn::PackageType] = type;
    EXPECT_EQ(isPackageRow(t), package) << type;
  }
}

TEST(OutboxFields, DestinationKeys) {
  using K = DestinationKeyAction::Kind;
  struct Case {
    std::string field;
    DestinationKey key;
    char32_t character;
    K kind;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"", DestinationKey::Enter, 0, K::Add, ""},
           {"ANA", DestinationKey::CtrlB, 0, K::Pick, ""},
           {"", DestinationKey::Character, U'*', K::Replace, "TODOS"},
           {"  ", DestinationKey::Character, U'*', K::Replace, "TODOS"},
           {"ANA", DestinationKey::Character, U'*', K::Replace, "ANA;TODOS"},
           {"", DestinationKey::Character, U' ', K::Swallow, ""},
           {"ANA", DestinationKey::Character, U' ', K::Insert, ";"},
           {"ANA", DestinationKey::Character, U',', K::Insert, ";"},
           {"", DestinationKey::Character, U'|', K::Insert, ";"},
           {"ANA", DestinationKey::Character, U'b', K::Pass, ""},
       }) {
    const DestinationKeyAction a = destinationKeyAction(c.field, c.key, c.character);
    // The character is printed as an int so that char32_t values appear readably in failure
    // messages.
    EXPECT_EQ(a.kind, c.kind) << c.field << " " << static_cast<int>(c.character);
    EXPECT_EQ(a.text, c.text) << c.field << " " << static_cast<int>(c.character);
  }
}

TEST(OutboxFields, FormResetAndLogonFields) {
  T_RegCfgCliente cfg;
  cfg.v_AssuntoPadrao = "Envio di\u00E1rio";
  cfg.v_DirDnloadRemoto = "<<RECIBOS>>";
  cfg.v_DirDnloadobrigatorio = true;
  // "*.*" is appended to the folder whether or not it ends with '/', giving the same reference in
  // both calls.
  OutboxFormFields f = p_InicializaCamposDoForm(cfg, "/home/ana/Enviar/");
  EXPECT_EQ(f.reference, "/home/ana/Enviar/*.*");
  EXPECT_EQ(f.subject, "Envio di\u00E1rio");
  EXPECT_EQ(f.destinations, "");
  EXPECT_EQ(f.folder, "");  // not kept: cleared
  EXPECT_FALSE(f.mandatory || f.fixFolder);
  // v_FixarDirDnLoadRemoto keeps v_DirDnloadRemoto in the folder field and sets both mandatory and
  // fixFolder.
  cfg.v_FixarDirDnLoadRemoto = true;
  f = p_InicializaCamposDoForm(cfg, "/home/ana/Enviar");
  EXPECT_EQ(f.reference, "/home/ana/Enviar/*.*");
  EXPECT_EQ(f.folder, "<<RECIBOS>>");
  EXPECT_TRUE(f.mandatory && f.fixFolder);
  // Text made only of whitespace counts as no suggested folder.
  EXPECT_FALSE(suggestedFolderChecksEnabled(" \t"));
  EXPECT_TRUE(suggestedFolderChecksEnabled("x"));

  T_RespLogonOk logon;
  logon.v_UserDestPadrao = "BRUNO";
  // Not logged on, the field is empty and disabled, with no picker.
  DestinationField d = p_PreencheCamposLogado(false, logon);
  EXPECT_EQ(d.text, "");
  EXPECT_FALSE(d.enabled || d.pickerVisible);
  // Logged on, v_UserDestPadrao fills the field, which stays read-only until v_ArvoreUserDestino
  // enables the picker.
  d = p_PreencheCamposLogado(true, logon);
  EXPECT_EQ(d.text, "BRUNO");
  EXPECT_TRUE(d.enabled && d.readOnly);
  EXPECT_FALSE(d.pickerVisible);
  logon.v_ArvoreUserDestino = true;
  d = p_PreencheCamposLogado(true, logon);
  EXPECT_TRUE(d.enabled && d.pickerVisible);
  EXPECT_FALSE(d.readOnly);

  EXPECT_EQ(outboxCaption(false, "ANA"), "Prepara\u00E7\u00E3o de Arquivos para Envio");
  // The user's name is added in quotes only when logged on.
  EXPECT_EQ(outboxCaption(true, "ANA"), "Prepara\u00E7\u00E3o de Arquivos para Envio por 'ANA'");
  // The button needs a non-blank reference or at least one row, and is off whenever the first
  // argument is true.
  EXPECT_FALSE(p_HabilitacaoBtEnviar(false, 0, "  "));
  EXPECT_TRUE(p_HabilitacaoBtEnviar(false, 0, "/x/*.*"));
  EXPECT_TRUE(p_HabilitacaoBtEnviar(false, 2, ""));
  EXPECT_FALSE(p_HabilitacaoBtEnviar(true, 2, "/x"));
}

TEST(OutboxFields, Properties) {
  OutboxRow r;
  r[OutboxColumn::Name] = "a.txt";
  r[OutboxColumn::Subject] = "S";
  r[OutboxColumn::SuggestedFolder] = "Entrada";
  r[OutboxColumn::Mandatory] = "Sim";
  // A non-empty SuggestedFolder turns suggestFolder on, and "Sim" turns mandatory on.
  OutboxProperties p = propertiesOf(r, "BRUNO");
  EXPECT_EQ(p.destinations, "BRUNO");
  EXPECT_TRUE(p.suggestFolder && p.mandatory);
  EXPECT_EQ(propertiesError(p), std::nullopt);
  p.subject = "  ";
  EXPECT_EQ(propertiesError(p), std::optional<std::string>(c_MsgInformeAssunto));
  p.destinations = "";
  // With both the subject and the destinations blank, the destination message is reported, so
  // destinations are checked first.
  EXPECT_EQ(propertiesError(p), std::optional<std::string>(c_MsgInformeDestinatario));

  p.subject = "Novo";
  p.destinations = "ana, bruno|carla";
  // Destinations are upper-cased and ", " and '|' become ';'.
  applyProperties(r, p);
  EXPECT_EQ(r[OutboxColumn::Addressees], "ANA;BRUNO;CARLA");
  EXPECT_EQ(r[OutboxColumn::Subject], "Novo");
  EXPECT_EQ(r[OutboxColumn::Mandatory], "Sim");
  p.suggestFolder = false;
  // Turning suggestFolder off clears the folder and writes "Não" to Mandatory even though
  // p.mandatory is still true.
  applyProperties(r, p);
  EXPECT_EQ(r[OutboxColumn::SuggestedFolder], "");
  EXPECT_EQ(r[OutboxColumn::Mandatory], "N\u00E3o");
}

}  // namespace
}  // namespace velmar
