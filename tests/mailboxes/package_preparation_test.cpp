/*
 * Checks outbox package preparation from selection to finished package. The fixture builds a small
 * source tree in a temporary folder. Each test wires a PackagePreparation through setup(), adds
 * items to its selection and packs them with p_Empacota. Results are checked against the files on
 * disk and by extracting them again with THKStreams. Other tests cover splitting a reference into
 * selection entries, the folder listing helpers, and whether a message goes to the user or marks
 * the script. They also cover file type texts, taken from the extension or the XDG mime lists, and
 * the rows built from a package's entry index.
 */
#include "mailboxes/package_preparation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "../support/temp_folder.h"
#include "common/integrity.h"
#include "common/message_box.h"
#include "config/config_record.h"
#include "config/script_state.h"
#include "mailboxes/file_type_text.h"
#include "mailboxes/package_contents.h"
#include "mailboxes/wait_notice.h"
#include "packages/hk_streams.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// Keeps every text passed to show and whether the notice is up, so a test can check that packing
// showed it once and hid it again.
class RecordingNotice : public WaitNotice {
 public:
  void show(const std::string& text) override { shown.push_back(text); visible = true; }
  void hide() override { visible = false; }
  std::vector<std::string> shown;
  bool visible = false;
};

class PackagePreparationTest : public ::testing::Test {
 protected:
  // Builds the source tree every test starts from. a.txt holds 46 bytes of repeated text and b.bin
  // 5000 bytes. Proj has a nested file and an empty folder, so extraction can show that empty
  // folders survive. zero.txt has no bytes, so its refusal can be checked.
  PackagePreparationTest() {
    writeFile(dir.path("src/a.txt"), "alpha contents, alpha contents, alpha contents");
    writeFile(dir.path("src/b.bin"), std::string(5000, 'b'));
    writeFile(dir.path("src/Proj/sub/c.txt"), "gamma");
    fs::create_directories(dir.path("src/Proj/empty"));
    writeFile(dir.path("src/zero.txt"), "");
  }
  std::string src(const std::string& name) const { return dir.path("src/" + name); }
  // Packages are written into tmprx under the fixture root. The method defaults to mcPacote. The
  // notice is a fixture member, so it lives as long as any preparation that points at it.
  PackagePreparationSetup setup(std::uint8_t method = mcPacote) {
    PackagePreparationSetup s;
    s.v_DirTmpRx = dir.path("tmprx");
    s.v_MetodoCompact = method;
    s.tempFolder = dir.path().string();
    s.waitNotice = &notice;
    return s;
  }
  // Turns a name under src/ into a selection entry, typed by the fixture's shared FileTypeTexts.
  PackageItem item(const std::string& name) { return *f_ItemPacote(src(name), types); }
  // Extracts `package` with `key` and returns the extracted file's bytes.
  std::string unpack(const std::string& package, const std::string& key, const std::string& entry) {
    // Extraction goes into out/ under the fixture root. A failed extraction is a non-fatal
    // expectation carrying the container's own error text, so the later read shows what is
    // missing.
    THKStreams streams;
    streams.InputFileList = {package};
    streams.OutputPath = dir.path("out");
    streams.Key = key;
    streams.TempFolder = dir.path().string();
    EXPECT_TRUE(streams.DecompressFiles()) << streams.ErrorString();
    return readFile(dir.path("out/" + entry));
  }

  TempFolder dir;
  FileTypeTexts types;
  RecordingNotice notice;
};

TEST_F(PackagePreparationTest, OneFileGivesASimplePackageNamedAfterItWhoseOriginIsTheFile) {
  PackagePreparation p(setup());
  p.selection().add(item("a.txt"));
  std::vector<std::string> progress;
  const PackingOutcome outcome = p.p_Empacota([&](const std::string& t) { progress.push_back(t); });
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.message, "1 arquivos empacotados");
  const PreparedPackage& r = *p.result();
  EXPECT_EQ(r.v_TipoPacote, t_TipoPacote::tpPacoteSimples);
  EXPECT_EQ(r.v_NomeArquivoOrigem, src("a.txt"));
  EXPECT_EQ(r.v_AssuntoPacote, "Arquivo");
  const std::string name = fs::path(r.v_NomePacote).filename().string();
  char expected[64];
  const auto size = static_cast<unsigned>(fs::file_size(src("a.txt")));
  // The name is "~Cmp~", then the DOS date and the size as eight hex digits each, then the file
  // name; for the 46-byte a.txt the size part is 0000002E.
  std::snprintf(expected, sizeof expected, "~Cmp~%08X%08Xa.txt", item("a.txt").dosDate(), size);
  EXPECT_EQ(name, expected);
  // Single-file packages are placed in v_DirTmpRx, not in the temporary folder.
  EXPECT_EQ(fs::path(r.v_NomePacote).parent_path(), fs::path(dir.path("tmprx")));
  EXPECT_EQ(r.v_TamArqEntrada, size);
  // Output size and checksum must describe the file actually on disk, and a nonzero checksum shows
  // one was computed.
  EXPECT_EQ(r.v_TamArqSaida, static_cast<std::int64_t>(fs::file_size(r.v_NomePacote)));
  EXPECT_EQ(r.v_CheckSum, f_CheckSumArquivo(r.v_NomePacote));
  EXPECT_NE(r.v_CheckSum, 0u);
  // A method without ciphering leaves the key empty, and the package opens with an empty key.
  EXPECT_TRUE(r.v_ChaveCripto.empty());
  EXPECT_EQ(unpack(r.v_NomePacote, "", "a.txt"), readFile(src("a.txt")));
  // The wait notice was shown while packing and is gone; progress names the file.
  EXPECT_EQ(notice.shown, std::vector<std::string>{"Aguarde..."});
  EXPECT_FALSE(notice.visible);
  // Only one progress text needs to name the file with the total-count suffix; others may come in
  // any number.
  bool namesFile = false;
  for (const auto& t : progress)
    namesFile |= t.find("a.txt... (Total de arquivos no pacote: ") != std::string::npos;
  EXPECT_TRUE(namesFile);
}

TEST_F(PackagePreparationTest, OneFolderGivesAFolderPackageAndItsSubjectUnlessTheUserChangedIt) {
  PackagePreparation p(setup());
  p.selection().add(item("Proj"));
  // The folder's type text is set when it is added, before any packing.
  EXPECT_EQ(p.selection().items().front().typeText, "Pasta de arquivos");
  ASSERT_TRUE(p.p_Empacota().ok);
  EXPECT_EQ(p.result()->v_TipoPacote, t_TipoPacote::tpPacotePasta);
  EXPECT_EQ(p.result()->v_AssuntoPacote, "Pasta de arquivos");
  // The dialog caption carries the subject in brackets.
  EXPECT_EQ(p.caption(), "Preparação de pacote [Pasta de arquivos]");
  EXPECT_EQ(unpack(p.result()->v_NomePacote, "", "Proj/sub/c.txt"), "gamma");
  // An empty subfolder is packed as an entry and comes back as a folder.
  EXPECT_TRUE(fs::is_directory(dir.path("out/Proj/empty")));

  // A subject set before the folder is added is kept over the folder's type text.
  PackagePreparation changed(setup());
  changed.setSubject("Projeto de novembro");
  changed.selection().add(item("Proj"));
  ASSERT_TRUE(changed.p_Empacota().ok);
  EXPECT_EQ(changed.result()->v_AssuntoPacote, "Projeto de novembro");
}

TEST_F(PackagePreparationTest, SeveralItemsGiveOneNameForTheSameItemsAndANewOneWhenThatNameIsInUse) {
  std::set<std::string> pending;
  // The nameInUse callback reads the pending set by reference. Entries inserted later change which
  // name the next preparation picks. Each call adds the same file and folder, in the same order.
  auto make = [&] {
    PackagePreparationSetup s = setup();
    s.nameInUse = [&pending](const std::string& name) { return pending.count(name) > 0; };
    auto p = std::make_unique<PackagePreparation>(s);
    p->selection().add(item("a.txt"));
    p->selection().add(item("Proj"));
    EXPECT_TRUE(p->p_Empacota().ok);
    return p;
  };
  auto first = make();
  const PreparedPackage& r = *first->result();
  EXPECT_EQ(r.v_TipoPacote, t_TipoPacote::tpPacoteComposto);
  EXPECT_EQ(r.v_AssuntoPacote, "Pacote de arquivos");
  // A composite package is its own origin, unlike the single-file case.
  EXPECT_EQ(r.v_NomeArquivoOrigem, r.v_NomePacote);
  // The name is derived from this listing. Each item gives its name, its size (0 for a folder) and
  // its DOS date as a signed 32-bit number, fields joined by the 0xFF byte. Items are joined by
  // ';'. The two hash words in hex then form "_PACOTE_" plus 16 hex digits plus ".pkt".
  const std::string listing = "a.txt\xFF" + std::to_string(fs::file_size(src("a.txt"))) + "\xFF" + std::to_string(static_cast<std::int32_t>(item("a.txt").dosDate())) +
                              ";Proj\xFF" "0\xFF" + std::to_string(static_cast<std::int32_t>(item("Proj").dosDate()));
  const HashTexto hash = hashBytes(listing);
  EXPECT_EQ(fs::path(r.v_NomePacote).filename().string(), "_PACOTE_" + f_Hex8(hash.w0) + f_Hex8(hash.w1) + ".pkt");
  // The same items give the same name again, so repacking reuses it.
  EXPECT_EQ(make()->result()->v_NomePacote, r.v_NomePacote);

  // A pending outbox row holds that package: it is left as it is.
  const std::string held = readFile(r.v_NomePacote);
  // Once the name is marked pending, a new preparation must choose a different .pkt name and leave
  // the held file byte for byte as it was.
  pending.insert(r.v_NomePacote);
  auto third = make();
  const std::string other = third->result()->v_NomePacote;
  EXPECT_NE(other, r.v_NomePacote);
  EXPECT_EQ(fs::path(other).extension(), ".pkt");
  EXPECT_EQ(readFile(r.v_NomePacote), held);
  // With the second name pending too, a third name is chosen, so the search goes past more than
  // one taken name.
  pending.insert(other);
  EXPECT_NE(make()->result()->v_NomePacote, other);
}

TEST_F(PackagePreparationTest, ACipheredMethodGivesAFreshKeyEachTimeThatOpensThePackage) {
  std::set<std::string> keys;
  for (int i = 0; i < 2; ++i) {
    PackagePreparation p(setup(mcPacoteCifrado));
    p.selection().add(item("b.bin"));
    p.selection().add(item("a.txt"));
    ASSERT_TRUE(p.p_Empacota().ok);
    const std::string key = p.result()->v_ChaveCripto;
    // The key is 56 characters, each between 32 and 125.
    ASSERT_EQ(key.size(), 56u);
    for (char c : key) EXPECT_TRUE(c >= 32 && c <= 125);
    keys.insert(key);
    EXPECT_EQ(unpack(p.result()->v_NomePacote, key, "b.bin"), readFile(src("b.bin")));
    // Without the key the entries cannot be read.
    THKStreams plain;
    plain.InputFileList = {p.result()->v_NomePacote};
    plain.OutputPath = dir.path("bad");
    // A wrong key of the same length must fail to extract, so the entries really depend on the
    // key.
    plain.Key = std::string(56, 'x');
    plain.TempFolder = dir.path().string();
    EXPECT_FALSE(plain.DecompressFiles());
  }
  // Two runs give two distinct keys.
  EXPECT_EQ(keys.size(), 2u);
}

TEST_F(PackagePreparationTest, APackingFailureIsReportedWithTheContainersTextAndPosition) {
  PackagePreparation p(setup());
  p.selection().add(item("a.txt"));
  p.selection().add(item("b.bin"));
  // The file is removed after it was added to the selection, so the failure happens while packing.
  fs::remove(src("b.bin"));
  const PackingOutcome outcome = p.p_Empacota();
  EXPECT_FALSE(outcome.ok);
  // rfind at position 0 checks the message starts with both prefixes; the container's position is
  // appended after the text.
  EXPECT_EQ(outcome.message.rfind("Erro no empacotamento: Erro compactação: ", 0), 0u) << outcome.message;
  EXPECT_NE(outcome.message.find(", Pos:"), std::string::npos);
  // A failed packing keeps no result.
  EXPECT_FALSE(p.result().has_value());
}

TEST_F(PackagePreparationTest, TheReferenceIsSplitExpandedAndEmptyOrMissingFilesAreRefused) {
  PackageSelection s;
  // Splitting on ';' gives five segments, one empty; the empty one is dropped and spaces are
  // trimmed. The folder's trailing slash is removed, as part 1 shows, leaving four parts.
  const auto parts = f_PartesReferencia(" " + src("a.txt") + " ;" + src("Proj") + "/;;" + src("zero.txt") + ";" +
                                        src("none.txt"));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[1], src("Proj"));
  std::vector<std::string> refusals;
  for (const auto& part : parts)
    if (auto r = s.p_AdicionaCaminho(part, types); !r.empty()) refusals.push_back(r);
  EXPECT_EQ(refusals, (std::vector<std::string>{"Arquivo " + src("zero.txt") + " não acessível!",
                                                "Arquivo " + src("none.txt") + " não acessível!"}));
  ASSERT_EQ(s.items().size(), 2u);
  // The folder part is flagged as a folder.
  EXPECT_TRUE(s.items()[1].folder);
  EXPECT_EQ(s.statusText(), "2 itens selecionados para o pacote");

  // Wildcards add every match, folders as folders.
  PackageSelection w;
  // A '*' pattern adds all four entries under src/ in the order shown and reports no refusal.
  EXPECT_EQ(w.p_AdicionaCaminho(src("*"), types), "");
  std::vector<std::string> names;
  for (const auto& i : w.items()) names.push_back(i.name() + (i.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Proj/", "a.txt", "b.bin", "zero.txt"}));
  PackageSelection q;
  // '?' matches exactly one character, so only a.txt qualifies.
  q.p_AdicionaCaminho(src("?.txt"), types);
  EXPECT_EQ(q.items().size(), 1u);

  // Relative parts are taken from the current folder.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path("src"));
  EXPECT_EQ(f_PartesReferencia("a.txt"), std::vector<std::string>{src("a.txt")});
  fs::current_path(previous);
}

TEST_F(PackagePreparationTest, SelectionRemovalAndOrderAndTheNewPackage) {
  PackagePreparation p(setup());
  for (const char* n : {"a.txt", "b.bin", "Proj"}) EXPECT_TRUE(p.selection().add(item(n)));
  // Adding a path already in the selection returns false and adds nothing.
  EXPECT_FALSE(p.selection().add(item("a.txt")));
  // The listed paths move to the front in the given order, and unlisted b.bin follows them.
  p.selection().reorder({src("Proj"), src("a.txt")});
  EXPECT_EQ(p.selection().items()[0].name(), "Proj");
  EXPECT_EQ(p.selection().items()[2].name(), "b.bin");
  // Index 2 appears twice; removing indices 0 and 2 from Proj, a.txt, b.bin leaves only a.txt.
  p.selection().remove({2, 0, 2});
  ASSERT_EQ(p.selection().items().size(), 1u);
  EXPECT_EQ(p.selection().items()[0].name(), "a.txt");
  // A blank subject empties the selection and sets the description back to the default text.
  p.p_NovoPacote("   ");
  EXPECT_TRUE(p.selection().empty());
  EXPECT_EQ(p.v_DescricaoPacote(), "Pacote de arquivos");
}

// Lists src/ itself: four entries, the folder first here. Its type text is capitalised differently
// from the selection's folder text.
TEST_F(PackagePreparationTest, FolderContentsAndSubfolders) {
  const auto contents = f_ConteudoPasta(src(""));
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(contents[0].name(), "Proj");
  EXPECT_EQ(contents[0].typeText, "Pasta de Arquivos");
  EXPECT_EQ(contents[2].name(), "b.bin");
  EXPECT_EQ(contents[2].size, 5000);
  EXPECT_EQ(f_TamanhoConteudo(5000), "5000");
  // Subfolders come back as full paths in sorted order; a folder with none reports false.
  EXPECT_EQ(f_SubPastas(src("Proj")), (std::vector<std::string>{src("Proj/empty"), src("Proj/sub")}));
  EXPECT_TRUE(f_TemSubPastas(src("Proj")));
  EXPECT_FALSE(f_TemSubPastas(src("Proj/empty")));
  EXPECT_TRUE(f_RaizDeDisco("/"));
  EXPECT_FALSE(f_RaizDeDisco(src("Proj")));
}

TEST(PackageMessages, ShownToTheUserOrMarkedOnTheScriptWhichMayCloseTheDialog) {
  struct Case {
    bool active, interact, outboxInteract, error;
    bool shown, marked, closes;
  };
  // Fields per case: script active, execution interacts, outbox interacts, is an error; then
  // shown, marked, closes. An inactive script shows the box. An active one that does not interact
  // marks the error instead, and closes the dialog when the outbox does not interact either. A
  // non-error in that state does nothing.
  const Case cases[] = {
      {false, true, true, true, true, false, false},
      {true, true, false, true, true, false, true},
      {true, false, true, true, false, true, false},
      {true, false, false, true, false, true, true},
      {true, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    int boxes = 0;
    // Counts how many boxes were asked for and answers each with Close.
    class Counter : public MessagePresenter {
     public:
      explicit Counter(int& n) : v_N(n) {}
      MessageResult show(const std::string&, MessageKind, const std::string&, int, MessageAlignment) override {
        ++v_N;
        return MessageResult::Close;
      }
      int& v_N;
    };
    // The presenter is process-wide, so each case installs its own and the headless one is put
    // back at the end.
    setMessagePresenter(std::make_unique<Counter>(boxes));
    T_Script script;
    script.v_Ativo = c.active;
    script.Execucao().v_Interagir = c.interact;
    script.CaixaSaida().v_Interagir = c.outboxInteract;
    EXPECT_EQ(p_MensagemPreparacao(script, "Arquivo x não acessível!", c.error), c.closes);
    EXPECT_EQ(boxes == 1, c.shown);
    EXPECT_EQ(script.v_ErroScript, c.marked);
    // Packing by script is chosen only for an active script that was not marked with an error.
    EXPECT_EQ(f_EmpacotaPorScript(script, false), c.active && !c.marked);
  }
  setMessagePresenter(std::make_unique<HeadlessMessageBox>());
  T_Script running;
  running.v_Ativo = true;
  // With the second argument true, an active script does not pack by script.
  EXPECT_FALSE(f_EmpacotaPorScript(running, true));
}

TEST(FileTypeText, ByExtensionThenByTheDefaultApplication) {
  struct Case {
    const char* ext;
    const char* program;
    const char* text;
  };
  // Extensions match regardless of case. A program name is used only for extensions without a
  // fixed text, as COM with X shows. Unknown extensions become their upper-case form, and no
  // extension gives the bare text.
  const Case cases[] = {
      {"exe", "", "Programa"}, {"COM", "X", "Programa"}, {"bat", "", "Programa de Lote"},
      {"Cmd", "", "Programa de Lote"}, {"pif", "", "Atalho para programa MS/DOS"}, {"LNK", "", "Atalho"},
      {"pdf", "EVINCE", "Arquivo do EVINCE"}, {"xyz", "", "Arquivo XYZ"}, {"", "", "Arquivo"},
  };
  for (const Case& c : cases) EXPECT_EQ(f_TipoPorExtensao(c.ext, c.program), c.text) << c.ext;
}

TEST(FileTypeText, TheDefaultApplicationComesFromTheMimeAppsLists) {
  TempFolder home;
  // Default Applications wins over Added Associations. The first listed entry has no desktop file
  // and is skipped. The program text is the Exec file name without its extension, upper-cased:
  // /opt/tools/my-editor.bin gives MY-EDITOR.
  writeFile(home.path("config/mimeapps.list"),
            "[Added Associations]\ntext/plain=wrong.desktop\n[Default Applications]\n"
            "text/plain=missing.desktop;my-editor.desktop;\n");
  writeFile(home.path("data/applications/my-editor.desktop"),
            "[Desktop Entry]\nName=Editor\nExec=/opt/tools/my-editor.bin --new %F\n");
  writeFile(home.path("data/applications/wrong.desktop"), "[Desktop Entry]\nExec=wrong\n");
  // The three XDG variables are saved as strings and restored at the end, unset if they were
  // absent, so later tests see the original environment.
  const char* saved[] = {std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CONFIG_DIRS")};
  const std::string savedText[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  ::setenv("XDG_CONFIG_HOME", home.path("config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.path("data").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", home.path("none").c_str(), 1);
  // Built only after the variables point at the temporary lists.
  FileTypeTexts texts;
  EXPECT_EQ(texts.f_ProgramaAssociado("/x/notes.txt"), "MY-EDITOR");
  EXPECT_EQ(texts.f_TipoArquivo("/x/notes.txt"), "Arquivo do MY-EDITOR");
  // A type derived from text/plain takes its program too.
  EXPECT_EQ(texts.f_TipoArquivo("/x/main.cpp"), "Arquivo do MY-EDITOR");
  EXPECT_EQ(texts.f_TipoArquivo("/x/setup.EXE"), "Programa");
  // Neither the extension table nor the mime lists know this extension, so its upper-case form is
  // used.
  EXPECT_EQ(texts.f_TipoArquivo("/x/data.qqzz"), "Arquivo QQZZ");
  const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) ::setenv(names[i], savedText[i].c_str(), 1);
    else ::unsetenv(names[i]);
  }
}

TEST(PackageContents, EntryLinesBecomeRows) {
  // Fields are path, DOS date, attributes, compressed size, size and one more. Lines starting with
  // '$', folder lines ending in "\.", and lines too short are dropped, leaving two rows. A '?' in
  // a path stands for a comma.
  const std::vector<std::string> lines = {
      "$INFO$,1194065920,0,40,30,14",
      "Proj\\sub\\.,1194065920,16,20,1,54",
      "Proj\\sub\\a?b.txt,1194065920,33,45,100,74",
      "$entries$,-1,-1,-1,300,-1",
      "c.txt,0,7,10,0,200",
      "broken,line",
  };
  const auto rows = f_LinhasConteudoPacote(lines);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].v_Caminho, "Proj\\sub\\a,b.txt");
  EXPECT_EQ(rows[0].v_Nome, "a,b.txt");
  // Attributes 33 are bits 1 and 32.
  EXPECT_EQ(rows[0].v_Atributos, "(ReadOnly)(Archive)");
  PackageContentsModel model;
  model.setRows(rows);
  EXPECT_EQ(model.cellText(0, PackageContentsModel::UltimaModificacao), "12/09/2015 00:00:00");
  // The ratio is compressed over size: 45 of 100 gives 45,0%, with a comma as decimal mark.
  EXPECT_EQ(model.cellText(0, PackageContentsModel::ComprPara), "45,0%");
  EXPECT_EQ(model.cellText(0, PackageContentsModel::Compactado), "45");
  EXPECT_EQ(model.cellText(0, PackageContentsModel::Tamanho), "100");
  // An impossible date shows as the inbox shows it; size 0 has no ratio.
  EXPECT_EQ(model.cellText(1, PackageContentsModel::UltimaModificacao), "01/01/1980 00:00:00");
  EXPECT_EQ(model.cellText(1, PackageContentsModel::ComprPara), "");
  // Attributes 7 are bits 1, 2 and 4.
  EXPECT_EQ(model.cellText(1, PackageContentsModel::Atributos), "(ReadOnly)(Hidden)(SysFile)");
  // Sorting by size is ascending, so the zero-size row comes first.
  EXPECT_EQ(model.sortedRows(PackageContentsModel::Tamanho), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(f_TextoAtributos(63), "(ReadOnly)(Hidden)(SysFile)(Archive)(Directory)(VolumeId)");
  EXPECT_EQ(f_TextoComprPara(1, 3), "33,3%");
  EXPECT_EQ(f_StatusConteudoPacote(2), "2 arquivos.");
}

TEST_F(PackagePreparationTest, AnEntryListFileAndAPackageFileGiveTheSameRows) {
  PackagePreparation p(setup(mcPacoteCifrado));
  // A comma in a file name must survive the comma-separated entry index.
  writeFile(dir.path("src/x,y.txt"), "comma name");
  p.selection().add(item("x,y.txt"));
  p.selection().add(item("Proj"));
  ASSERT_TRUE(p.p_Empacota().ok);
  std::vector<PackageContentsRow> rows;
  std::string error;
  ASSERT_TRUE(f_ListaPacote(p.result()->v_NomePacote, p.result()->v_ChaveCripto, rows, error)) << error;
  std::vector<std::string> paths;
  for (const auto& r : rows) paths.push_back(r.v_Caminho);
  // Paths use backslashes, and only files are listed, not their folders.
  EXPECT_EQ(paths, (std::vector<std::string>{"x,y.txt", "Proj\\sub\\c.txt"}));
  // The size is that of "comma name", 10 bytes.
  EXPECT_EQ(rows[0].v_Tamanho, 10);

  // The same index as the server sends it, in a file.
  THKStreams streams;
  // GetEntriesList gives the raw index lines. Joined with CRLF into a file, they must parse to the
  // same rows as reading the package.
  streams.Key = p.result()->v_ChaveCripto;
  streams.TempFolder = dir.path().string();
  std::vector<std::string> lines;
  ASSERT_TRUE(streams.GetEntriesList(p.result()->v_NomePacote, lines));
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  writeFile(dir.path("entries.txt"), text);
  const auto fromFile = f_LeConteudoPacote(dir.path("entries.txt"));
  ASSERT_EQ(fromFile.size(), rows.size());
  EXPECT_EQ(fromFile[1].v_Compactado, rows[1].v_Compactado);

  // A file that is not a package fails with the container's position in the error, and the rows
  // are cleared.
  EXPECT_FALSE(f_ListaPacote(src("a.txt"), "", rows, error));
  EXPECT_NE(error.find("Pos:"), std::string::npos);
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace velmar
