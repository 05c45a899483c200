// The history files: the lines the writers make (read back by Python's csv
// module too), the header rules with their renames aside, the reading with
// its purge and rewrite, appends racing a purge, and the conversion of the
// binary files of earlier versions.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/python_csv.h"
#include "../support/temp_folder.h"
#include "common/windows1252.h"
#include "mailboxes/history_file.h"
#include "mailboxes/history_lock.h"
#include "mailboxes/history_reading.h"
#include "mailboxes/legacy_history.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;

// Builds a TDateTime from calendar parts. The dereference assumes the parts form a valid date.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *encodeDateTime({y, mo, d, h, mi, s, 0});
}

// A fixed "now", handed to the writer and to every reading, makes the now-substituted fields and
// the purge file names predictable.
const TDateTime kAgora = at(2026, 3, 10, 14, 5, 9);

// Splits on CRLF and drops the first two lines, the header and the column titles, leaving only
// data lines. A trailing CRLF moves pos past the end, so no empty last line is added.
std::vector<std::string> dataLines(const std::string& bytes) {
  std::vector<std::string> linhas;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t fim = bytes.find("\r\n", pos);
    if (fim == std::string::npos) fim = bytes.size();
    linhas.push_back(bytes.substr(pos, fim - pos));
    pos = fim + 2;
  }
  // With fewer than two lines, the list is returned as it is.
  if (linhas.size() >= 2) linhas.erase(linhas.begin(), linhas.begin() + 2);
  return linhas;
}

class HistoryFilesTest : public ::testing::Test, protected TempFolder {
 protected:
  // Sets the history paths inside the temporary folder, a one-day retention for both kinds and ';'
  // as the separator. The reporter callbacks collect status texts, log texts and beeps so the
  // tests can check them.
  HistoryFilesTest() {
    settings.outgoingFile = path("Historicos/VelmarCl_LHS.csv");
    settings.incomingFile = path("Historicos/VelmarCl_LHE.csv");
    settings.separator = ';';
    settings.purgeFolder = path("expurgo");
    settings.outgoingDays = 1;
    settings.incomingDays = 1;
    settings.messagesFolder = path("dados/Mensagens");
    settings.legacyFolder = path("appdata");
    reporter.status = [this](const std::string& t) { status.push_back(t); };
    reporter.logError = [this](const std::string& t) { log.push_back(t); };
    reporter.beep = [this] { ++beeps; };
  }
  HistoryFiles writer() {
    // The writer gets a lambda returning the fixture's settings, the reporter and a clock fixed at
    // kAgora.
    return HistoryFiles([this] { return settings; }, reporter, [] { return kAgora; });
  }
  // Builds an outgoing record with every field filled. The file name is given as a full path.
  static T_RegHistSaida sent(std::string path, TDateTime when) {
    T_RegHistSaida r;
    r.v_Contexto = "CTX";
    r.v_NomeArquivo = std::move(path);
    r.v_Descricao = "Relatório mensal";
    r.v_Destinatario = "BRUNO";
    r.v_TamArquivo = 1234;
    // FAT timestamps store seconds in two-second steps, so the seconds value is even to survive
    // the round trip.
    r.v_DataArquivo = encodeDosDateTime({2026, 1, 2, 3, 4, 6, 0});
    r.v_DirDnload = "C:\\Entrada";
    r.v_Origem = "ANA";
    r.v_DataEnvio = when;
    r.v_IsnArquivo = 77;
    r.v_Recibo = "Recibo12.EMF";
    r.v_Operador = "OPER";
    r.v_TipoPacote = t_TipoPacote::tpPacoteComposto;
    return r;
  }
  // Builds an incoming record whose reception and send dates are both sentAt.
  static T_RegHistEntrada received(std::string path, TDateTime sentAt) {
    T_RegHistEntrada r;
    r.v_Contexto = "CTX";
    r.v_NomeArquivo = std::move(path);
    r.v_Descricao = "Notas";
    r.v_DataRecepcao = sentAt;
    r.v_Origem = "ANA";
    r.v_DataEnvio = sentAt;
    r.v_TamArquivo = 9;
    r.v_Destinatario = "BRUNO";
    r.v_DataArquivo = encodeDosDateTime({2026, 1, 2, 3, 4, 6, 0});
    r.v_Receptor = "BRUNO";
    r.v_Operador = "";
    r.v_IsnArquivo = 5;
    r.v_TipoPacote = t_TipoPacote::tpLegado;
    return r;
  }

  HistorySettings settings;
  HistoryReporter reporter;
  std::vector<std::string> status, log;
  int beeps = 0;
};

// Each field case: what the record holds, and the field as it must come
// back through our reader and through Python's csv.
TEST_F(HistoryFilesTest, OutgoingFieldsComeBackWhole) {
  struct Case {
    const char* what;
    void (*fill)(T_RegHistSaida&);
    std::size_t column;
    std::string expected;
  };
  // Each case changes one field of the same record, and all records go to one file in order.
  // Columns used: 0 name, 1 subject, 2 addressee, 3 send date, 5 size, 6 file date, 10 operator,
  // 13 package type. A zero date becomes kAgora, NaN or an invalid DOS date becomes "(data arq)",
  // and a size above 32 bits must survive.
  const Case cases[] = {
      {"separator in subject", [](T_RegHistSaida& r) { r.v_Descricao = "a;b;c"; }, 1, "a;b;c"},
      {"separator in addressee", [](T_RegHistSaida& r) { r.v_Destinatario = "X;Y"; }, 2, "X;Y"},
      {"quote in subject", [](T_RegHistSaida& r) { r.v_Descricao = "diz \"oi\""; }, 1, "diz \"oi\""},
      {"quote in operator", [](T_RegHistSaida& r) { r.v_Operador = "O\"P"; }, 10, "O\"P"},
      {"CR LF blanked", [](T_RegHistSaida& r) { r.v_Descricao = "um\r\ndois\nx"; }, 1, "um  dois x"},
      {"non-1252 as ?", [](T_RegHistSaida& r) { r.v_Descricao = "ação \u4e2d"; }, 1, "ação ?"},
      {"midnight: date alone", [](T_RegHistSaida& r) { r.v_DataEnvio = at(2026, 3, 9); }, 3, "09/03/2026"},
      {"time kept", [](T_RegHistSaida& r) { r.v_DataEnvio = at(2026, 3, 9, 0, 0, 1); }, 3, "09/03/2026 00:00:01"},
      {"date 0 is now", [](T_RegHistSaida& r) { r.v_DataEnvio = 0; }, 3, "10/03/2026 14:05:09"},
      {"no date", [](T_RegHistSaida& r) { r.v_DataEnvio = NAN; }, 3, "(data arq)"},
      {"4 GiB + 1", [](T_RegHistSaida& r) { r.v_TamArquivo = 4294967297ull; }, 5, "4294967297"},
      {"DOS date", [](T_RegHistSaida&) {}, 6, "02/01/2026 03:04:06"},
      {"bad DOS date", [](T_RegHistSaida& r) { r.v_DataArquivo = 0xFFFFFFFFu; }, 6, "(data arq)"},
      {"DOS date 0 is now", [](T_RegHistSaida& r) { r.v_DataArquivo = 0; }, 6, "10/03/2026 14:05:09"},
      {"name from path", [](T_RegHistSaida& r) { r.v_NomeArquivo = "C:\\a b\\x;y.txt"; }, 0, "x;y.txt"},
      {"package type", [](T_RegHistSaida&) {}, 13, "2"},
  };
  HistoryFiles w = writer();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // A fresh record per case keeps earlier changes from carrying over.
    T_RegHistSaida r = sent("/tmp/f.txt", at(2026, 3, 9, 10));
    c.fill(r);
    ASSERT_TRUE(w.f_GravaHistoricoSaida(r)) << c.what;
  }
  const std::string bytes = readFile(settings.outgoingFile);
  const std::vector<std::string> linhas = dataLines(bytes);
  // One data line per case shows that CR or LF inside a field never breaks a record.
  ASSERT_EQ(linhas.size(), std::size(cases));
  const auto python = test::readCsvWithPython(settings.outgoingFile, ';', "cp1252");
  // Python also reads the header and the title line as rows, hence the +2. Row 1 holds the titles
  // decoded from cp1252.
  ASSERT_EQ(python.size(), std::size(cases) + 2);
  EXPECT_EQ(python[1][2], "Destinatário");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<std::string> campos = splitHistoryLine(linhas[i], ';');
    ASSERT_EQ(campos.size(), 14u) << cases[i].what;
    EXPECT_EQ(campos[cases[i].column], cases[i].expected) << cases[i].what;
    // Our splitter and Python's csv must agree field by field.
    EXPECT_EQ(python[i + 2], campos) << cases[i].what;
  }
  // The header line is the identifier followed by a colon and the separator.
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "Velmarion:HistoricoSaidas:;");
  // Titles are stored in Windows-1252, so the search uses the converted text.
  EXPECT_NE(bytes.find(toWindows1252("Diretório recepção no destino")), std::string::npos);
  EXPECT_TRUE(status.empty());
}

TEST_F(HistoryFilesTest, IncomingLineHoldsTheFourteenFieldsInOrder) {
  HistoryFiles w = writer();
  T_RegHistEntrada r = received("/home/b/Recebidos/nota.txt", at(2026, 3, 8, 9, 30));
  // A reception date of 0 becomes kAgora in column 2. The second write sets the send date to 0 as
  // well, which leaves column 8 empty.
  r.v_DataRecepcao = 0;
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(r));
  r.v_DataEnvio = 0;  // the server's date missing: empty, never now
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(r));
  const auto python = test::readCsvWithPython(settings.incomingFile, ';', "cp1252");
  ASSERT_EQ(python.size(), 4u);
  // The header has no quoting, so Python splits it at ';' into two fields.
  EXPECT_EQ(python[0], (std::vector<std::string>{"Velmarion:HistoricoEntradas:", ""}));
  EXPECT_EQ(python[2], (std::vector<std::string>{"nota.txt", "Notas", "10/03/2026 14:05:09", "BRUNO",
                                                 "/home/b/Recebidos/nota.txt", "9", "02/01/2026 03:04:06", "ANA",
                                                 "08/03/2026 09:30:00", "BRUNO", "", "CTX", "5", "0"}));
  EXPECT_EQ(python[3][8], "");
}

// The cases check that doubled quotes become one quote. Old lines with unescaped inner quotes
// still read whole. An unterminated quote runs to the end of the line as one field. Trailing
// separators give empty fields, and an empty line gives one empty field. Byte 0xE7 from
// Windows-1252 comes back as UTF-8.
TEST_F(HistoryFilesTest, SplitHonoursQuotesAndReadsOldLines) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"\"a;b\";c", {"a;b", "c"}},
      {"\"diz \"\"oi\"\"\";x", {"diz \"oi\"", "x"}},
      {"\"old \"quoted\" text\";x", {"old \"quoted\" text", "x"}},  // never escaped
      {"\"unterminated;x", {"unterminated;x"}},
      {"a;;", {"a", "", ""}},
      {"", {""}},
      {"\"\";\xe7", {"", "ç"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitHistoryLine(c.line, ';'), c.fields) << c.line;
}

TEST_F(HistoryFilesTest, HeaderSplitsAtItsFirstTwoColonsAndDatesReadWithOrWithoutTime) {
  // The identifier runs up to the second colon and rest is everything after it. hasRest is false
  // when there is no second colon.
  const HistoryHeader h = parseHistoryHeader("Velmarion:HistoricoSaidas::x");
  EXPECT_EQ(h.identifier, "Velmarion:HistoricoSaidas");
  EXPECT_EQ(h.rest, ":x");
  EXPECT_FALSE(parseHistoryHeader("Velmarion:HistoricoSaidas").hasRest);
  // Dates are day/month/year with an optional time. ISO order and an impossible day are rejected.
  EXPECT_EQ(parseHistoryDate("09/03/2026"), at(2026, 3, 9));
  EXPECT_EQ(parseHistoryDate("09/03/2026 10:11:12"), at(2026, 3, 9, 10, 11, 12));
  EXPECT_FALSE(parseHistoryDate("2026-03-09"));
  EXPECT_FALSE(parseHistoryDate("31/02/2026"));
  // The separator is the first character of rest, with ';' when rest is empty or starts with a
  // quote.
  EXPECT_EQ(historySeparator(""), ';');
  EXPECT_EQ(historySeparator(",x"), ',');
  EXPECT_EQ(historySeparator("\""), ';');
}

// An existing file the writer cannot append to as it is: renamed aside,
// then a new file started.
TEST_F(HistoryFilesTest, IncompatibleFilesAreRenamedAsideToTheFirstFreeName) {
  struct Case {
    const char* what;
    std::string existing;  // "" : no file
    bool takeFirstAside;
    bool renameFails;
    bool written;
    std::string asideName;  // expected file aside
  };
  // An existing file with another separator, another identifier or no separator field is renamed
  // aside to the first free numbered name. A new file is then started holding a single data line.
  const Case cases[] = {
      {"absent", "", false, false, true, ""},
      {"compatible", "Velmarion:HistoricoSaidas:;\r\nt\r\n", false, false, true, ""},
      {"other separator", "Velmarion:HistoricoSaidas:,\r\nt\r\n", false, false, true, "VelmarCl_LHS(1).csv"},
      {"other identifier", "Outra:Coisa:;\r\nt\r\n", false, false, true, "VelmarCl_LHS(1).csv"},
      {"no separator field", "Velmarion:HistoricoSaidas\r\n", false, false, true, "VelmarCl_LHS(1).csv"},
      {"(1) taken", "Velmarion:HistoricoSaidas:,\r\n", true, false, true, "VelmarCl_LHS(2).csv"},
      {"rename fails", "Velmarion:HistoricoSaidas:,\r\n", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no history folder and empty messages.
    fs::remove_all(path("Historicos"));
    status.clear();
    log.clear();
    if (!c.existing.empty()) test::writeFile(settings.outgoingFile, c.existing);
    // Takes the first aside name, so the second one is chosen and the file already there stays
    // untouched.
    if (c.takeFirstAside) test::writeFile(path("Historicos/VelmarCl_LHS(1).csv"), "outro");
    // A null hook leaves the writer to rename in its own way. The failing hook acts like a POSIX
    // call that returns -1 with errno set.
    reporter.renameNoReplace = nullptr;
    if (c.renameFails)
      reporter.renameNoReplace = [](const std::string&, const std::string&) {
        errno = EACCES;
        return -1;
      };
    HistoryFiles w = writer();
    EXPECT_EQ(w.f_GravaHistoricoSaida(sent("/x/a.txt", kAgora)), c.written);
    const std::string bytes = readFile(settings.outgoingFile);
    if (c.written) {
      EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "Velmarion:HistoricoSaidas:;");
      EXPECT_EQ(dataLines(bytes).size(), 1u);
    } else {
      // When the rename fails, the old file keeps its exact bytes and the write answers false.
      EXPECT_EQ(bytes, c.existing);
      EXPECT_EQ(log.back(), "Não conseguiu renomear Arquivo de histórico de saidas!");
    }
    if (!c.asideName.empty()) {
      EXPECT_EQ(readFile(path("Historicos/" + c.asideName)), c.existing);
      EXPECT_EQ(status.front(), "Arquivo de histórico de saídas incompatível! (" + settings.outgoingFile + ")");
      EXPECT_EQ(log.front(), "Arquivo de histórico de saidas incompatível!");
    }
    if (c.takeFirstAside) {
      EXPECT_EQ(readFile(path("Historicos/VelmarCl_LHS(1).csv")), "outro");
    }
  }
}

TEST_F(HistoryFilesTest, AWriteErrorIsReportedAndTheWriterAnswersFalse) {
  // A folder at the file's path makes the write fail with EISDIR. The status text starts with that
  // errno value, and exactly one beep sounds.
  fs::create_directories(settings.incomingFile);  // a folder where the file should be
  HistoryFiles w = writer();
  EXPECT_FALSE(w.f_GravaHistoricoEntrada(received("/x/a", kAgora)));
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], std::to_string(EISDIR) + " - Erro ao gravar histórico de entradas!");
  EXPECT_EQ(beeps, 1);
}

// Retention 1 day, today 10/03/2026: which send dates go.
TEST_F(HistoryFilesTest, PurgeCountsCalendarDays) {
  struct Case {
    const char* date;
    std::int32_t days;
    bool purged;
  };
  // A line is purged when its date falls before today minus the retention days, whatever its time.
  // With 0 days, anything from yesterday goes and today's first second stays. With 1 day,
  // yesterday at midnight stays and the last second of two days ago goes. Future dates, the
  // TDateTime zero date, unreadable and empty dates are all kept.
  const Case cases[] = {
      {"10/03/2026 00:00:01", 0, false}, {"09/03/2026 23:59:59", 0, true}, {"09/03/2026", 1, false},
      {"08/03/2026 23:59:59", 1, true},  {"08/03/2026", 2, false},         {"07/03/2026", 2, true},
      {"12/03/2026", 0, false},          {"30/12/1899", 0, false},        {"abc", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " days " + std::to_string(c.days));
    fs::remove_all(path("Historicos"));
    fs::remove_all(path("expurgo"));
    settings.outgoingDays = c.days;
    // Fourteen fields, with the send date in column 3.
    const std::string linha = "\"a\";\"s\";B;" + std::string(c.date) + ";ANA;1;;\"/x/a\";\"\";\"\";;1;C;0";
    test::writeFile(settings.outgoingFile, "Velmarion:HistoricoSaidas:;\r\ntitulos\r\n" + linha + "\r\n");
    const HistoryReading r = p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
    EXPECT_EQ(r.purged, c.purged ? 1u : 0u);
    EXPECT_EQ(r.rows.size(), c.purged ? 0u : 1u);
    // A purge folder that was never created counts as holding no files.
    const std::size_t purgeFiles =
        fs::exists(path("expurgo")) ? std::distance(fs::directory_iterator(path("expurgo")), {}) : 0;
    EXPECT_EQ(purgeFiles, c.purged ? 1u : 0u);
  }
}

TEST_F(HistoryFilesTest, ReadingPurgesToOneFileRewritesAndDeletesOnlyMessagesOfTheDataFolder) {
  settings.incomingDays = 1;
  // One message directly inside the messages folder and one in a subfolder. Both are dated old
  // enough to be purged.
  const std::string direta = test::TempFolder::path("dados/Mensagens/_MENSAGEM_1.RTF");
  const std::string subpasta = test::TempFolder::path("dados/Mensagens/Recebidas/_MENSAGEM_2.RTF");
  test::writeFile(direta, "m1");
  test::writeFile(subpasta, "m2");
  HistoryFiles w = writer();
  const TDateTime velho = at(2026, 3, 1, 8);
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(received(direta, velho)));
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(received(subpasta, velho)));
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(received("/x/novo.txt", at(2026, 3, 10, 8))));
  // A recent message with a lowercase name is kept; the messages-only reading below finds it.
  ASSERT_TRUE(w.f_GravaHistoricoEntrada(received(test::TempFolder::path("dados/Mensagens/_mensagem_3.rtf"),
                                                 at(2026, 3, 10, 9))));
  const std::string antes = readFile(settings.incomingFile);
  const std::vector<std::string> linhas = dataLines(antes);

  const HistoryReading r = p_RecuperaHistorico(HistoryKind::Incoming, settings, {.now = kAgora}, reporter);
  EXPECT_EQ(r.purged, 2u);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0][0], "novo.txt");
  // The purge file is named from now as day, month, year, underscore, hour, minute, second, with
  // the kind as its extension.
  EXPECT_EQ(fs::path(r.purgeFile).filename(), "10032026_140509.LHE");
  // The purged lines are copied verbatim and in their original order.
  EXPECT_EQ(readFile(r.purgeFile), linhas[0] + "\r\n" + linhas[1] + "\r\n");
  // The rewritten history keeps its header and title lines, followed by the lines that remain.
  EXPECT_EQ(readFile(settings.incomingFile),
            antes.substr(0, antes.find(linhas[0])) + linhas[2] + "\r\n" + linhas[3] + "\r\n");
  EXPECT_FALSE(fs::exists(direta));
  EXPECT_TRUE(fs::exists(subpasta));
  // Only the purged message directly in the messages folder is deleted and reported. The one in
  // the subfolder stays.
  EXPECT_EQ(r.deletedFiles, std::vector<std::string>{direta});
  // No work file stays beside the history.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("Historicos")), {}), 1);

  // messagesOnly limits the rows to message files.
  const HistoryReading mensagens =
      p_RecuperaHistorico(HistoryKind::Incoming, settings, {.messagesOnly = true, .now = kAgora}, reporter);
  ASSERT_EQ(mensagens.rows.size(), 1u);
  EXPECT_EQ(mensagens.rows[0][0], "_mensagem_3.rtf");
}

// Each reading at the same now gets the same base name, so a number in parentheses picks the next
// free name.
TEST_F(HistoryFilesTest, SameSecondReadingsKeepEachOthersPurgeFiles) {
  const std::string cabecalho = "Velmarion:HistoricoSaidas:;\r\nt\r\n";
  const std::string velha = "\"a\";\"s\";B;01/01/2026;ANA;1;;\"/x/a\";\"\";\"\";;1;C;0\r\n";
  std::vector<std::string> nomes;
  for (int i = 0; i < 3; ++i) {
    test::writeFile(settings.outgoingFile, cabecalho + velha);
    nomes.push_back(p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter).purgeFile);
  }
  EXPECT_EQ(fs::path(nomes[0]).filename(), "10032026_140509.LHS");
  EXPECT_EQ(fs::path(nomes[1]).filename(), "10032026_140509(1).LHS");
  EXPECT_EQ(fs::path(nomes[2]).filename(), "10032026_140509(2).LHS");
  for (const std::string& n : nomes) EXPECT_EQ(readFile(n), velha);
  // A link planted under the next name is not followed.
  test::writeFile(path("alvo"), "intacto");
  // A symbolic link at the next name counts as taken and is not written through, so the reading
  // moves on to the following number.
  fs::create_symlink(path("alvo"), path("expurgo/10032026_140509(3).LHS"));
  test::writeFile(settings.outgoingFile, cabecalho + velha);
  const HistoryReading r = p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
  EXPECT_EQ(fs::path(r.purgeFile).filename(), "10032026_140509(4).LHS");
  EXPECT_EQ(readFile(path("alvo")), "intacto");
}

TEST_F(HistoryFilesTest, ReaderTakesTheHeadersSeparatorAndShowsUnsplittableLines) {
  test::writeFile(settings.outgoingFile,
                  "Velmarion:HistoricoSaidas:\r\nt\r\n\"a\",\"s\",B,09/03/2026,ANA,1,,\"/x/a\",\"\",\"\",,1,C,0\r\n"
                  "lixo\r\n");
  const HistoryReading r = p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0][2], "B");
  EXPECT_EQ(r.rows[1][0], "????????");

  // A reading that meets an incompatible header renames the file aside, as the writer does, and
  // reports that no file was found.
  test::writeFile(settings.outgoingFile, "Outra:Coisa:;\r\n");
  const HistoryReading outra = p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
  EXPECT_FALSE(outra.fileFound);
  EXPECT_EQ(status.back(), "Arquivo de histórico de saídas incompatível!");
  EXPECT_TRUE(fs::exists(path("Historicos/VelmarCl_LHS(1).csv")));
  EXPECT_FALSE(fs::exists(settings.outgoingFile));

  // After the rename no history file is left, so the next reading reports that there is none.
  p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
  EXPECT_EQ(status.back(), "Não há histórico de saídas nesta máquina");
}

// Appends from other threads while readings purge and rewrite the file:
// every appended line ends in the history, none in a replaced file.
TEST_F(HistoryFilesTest, AppendsDuringAPurgeAreNotLost) {
  // Each round writes 200 old lines that a reading in another thread purges, while 5 current lines
  // are appended. After the join, one more reading runs, and exactly the 5 appended lines must
  // remain.
  const std::string velha = "\"a\";\"s\";B;01/01/2026;ANA;1;;\"/x/a\";\"\";\"\";;1;C;0\r\n";
  HistoryFiles w = writer();
  int escritas = 0;
  for (int rodada = 0; rodada < 20; ++rodada) {
    std::string linhas;
    for (int i = 0; i < 200; ++i) linhas += velha;
    test::writeFile(settings.outgoingFile, "Velmarion:HistoricoSaidas:;\r\nt\r\n" + linhas);
    std::thread leitor([&] { p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter); });
    for (int i = 0; i < 5; ++i, ++escritas) ASSERT_TRUE(w.f_GravaHistoricoSaida(sent("/x/n.txt", kAgora)));
    leitor.join();
    p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kAgora}, reporter);
    EXPECT_EQ(dataLines(readFile(settings.outgoingFile)).size(), 5u) << "round " << rodada;
  }
}

// Builds a Pascal short string: a length byte, then max bytes, zero-padded. The copy is cut to
// max, but the length byte keeps the full size.
std::string pascal(std::string_view s, std::size_t max) {
  std::string out(1 + max, '\0');
  out[0] = static_cast<char>(s.size());
  std::memcpy(out.data() + 1, s.data(), std::min(s.size(), max));
  return out;
}

// Builds one 409-byte legacy record with its fields at fixed offsets. The size is split into a low
// word at 249 and a high word at 394, so low 5 with high 1 converts to 4294967301. A non-zero len
// overwrites the name's length byte to exceed its 120-byte field.
std::string legacyOutgoing(const std::string& nome, double envio, std::uint32_t low, std::uint32_t high,
                           std::uint8_t len = 0) {
  std::string r(409, '\0');
  auto put = [&](std::size_t at, const std::string& b) { r.replace(at, b.size(), b); };
  put(0, pascal("CTX", 20));
  put(21, pascal(nome, 120));
  if (len) r[21] = static_cast<char>(len);
  put(142, pascal("Assunto \xe9", 80));
  put(223, pascal("BRUNO", 25));
  std::memcpy(r.data() + 249, &low, 4);
  const std::uint32_t dos = encodeDosDateTime({2020, 5, 6, 7, 8, 10, 0});
  std::memcpy(r.data() + 253, &dos, 4);
  put(298, pascal("ANA", 25));
  std::memcpy(r.data() + 324, &envio, 8);
  const std::int32_t isn = 42;
  std::memcpy(r.data() + 332, &isn, 4);
  r[393] = 1;
  std::memcpy(r.data() + 394, &high, 4);
  return r;
}

TEST_F(HistoryFilesTest, LegacyFilesConvertOnceAndBadOnesAreSetAside) {
  // The legacy header is itself a 409-byte record holding the identifier as a Pascal string.
  const std::string cab = pascal("Velmarion:HistoricoSaidas", 408);
  const std::string legado = path("appdata/VelmarCl.LHS");
  struct Case {
    const char* what;
    std::string bytes;
    bool historyIsFolder;  // the append fails
    std::size_t lines;
    bool legacyKept;
    bool setAside;
  };
  // A bad or too-short header sets the file aside as .ERR. Records with a NaN date, an
  // out-of-range date or an oversized name length still convert. A short trailing record is
  // skipped. A failed append keeps the legacy file for a later retry.
  const Case cases[] = {
      {"bad header", std::string(409, 'x'), false, 0, false, true},
      {"shorter than a header", cab.substr(0, 100), false, 0, false, true},
      {"three records", cab + legacyOutgoing("C:\\a\\um.txt", at(2026, 3, 9, 1), 5, 1) +
                            legacyOutgoing("C:\\a\\dois.txt", NAN, 6, 0) + legacyOutgoing("x", 1e300, 7, 0, 255),
       false, 3, false, false},
      {"short last record", cab + legacyOutgoing("C:\\a\\um.txt", at(2026, 3, 9, 1), 5, 0) + std::string(100, 'z'),
       false, 1, false, false},
      {"append fails", cab + legacyOutgoing("C:\\a\\um.txt", at(2026, 3, 9, 1), 5, 0), true, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("Historicos"));
    fs::remove_all(path("appdata"));
    test::writeFile(legado, c.bytes);
    if (c.historyIsFolder) fs::create_directories(settings.outgoingFile);
    p_RecuperaHistoricoFmtAnt(HistoryKind::Outgoing, settings, true, reporter, kAgora);
    EXPECT_EQ(fs::exists(legado), c.legacyKept);
    EXPECT_EQ(fs::exists(path("appdata/VelmarCl_LHS.ERR")), c.setAside);
    if (!c.historyIsFolder) {
      EXPECT_EQ(dataLines(readFile(settings.outgoingFile)).size(), c.lines);
    } else {
      // The next reading retries once the history can be written: one line, once.
      fs::remove(settings.outgoingFile);
      p_RecuperaHistoricoFmtAnt(HistoryKind::Outgoing, settings, true, reporter, kAgora);
      // The second call finds no legacy file, so the record is not converted twice.
      p_RecuperaHistoricoFmtAnt(HistoryKind::Outgoing, settings, true, reporter, kAgora);
      EXPECT_EQ(dataLines(readFile(settings.outgoingFile)).size(), 1u);
      EXPECT_FALSE(fs::exists(legado));
    }
  }
  // The fields of a converted record.
  fs::remove_all(path("Historicos"));
  test::writeFile(legado, cab + legacyOutgoing("C:\\a\\um.txt", at(2026, 3, 9, 1), 5, 1));
  p_RecuperaHistoricoFmtAnt(HistoryKind::Outgoing, settings, true, reporter, kAgora);
  const auto campos = splitHistoryLine(dataLines(readFile(settings.outgoingFile)).at(0), ';');
  // The subject byte is converted from Windows-1252, and the two size words are combined. The
  // conversion leaves three columns empty and writes the package byte as 1.
  EXPECT_EQ(campos, (std::vector<std::string>{"um.txt", "Assunto é", "BRUNO", "09/03/2026 01:00:00", "ANA",
                                              "4294967301", "06/05/2020 07:08:10", "C:\\a\\um.txt", "", "", "", "42",
                                              "CTX", "1"}));
}

}  // namespace
}  // namespace velmar
