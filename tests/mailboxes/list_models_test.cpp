// The list models without a server: what each cell shows, how each column
// sorts (numbers and dates by their values, texts without regard to case),
// the CSV text read back by Python's csv module, and the change notices.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>

#include "mailboxes/history_model.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/outbox_model.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// The result of encodeDateTime is dereferenced, so callers must pass a valid date.
TDateTime data(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return *encodeDateTime({y, m, d, h, mi, s, 0}); }

// A base row marked not received, with fixed dates; each test changes only the fields it needs.
T_RegItemListaArquivos item(std::int32_t isn) {
  T_RegItemListaArquivos e;
  e.v_IsnArquivo = isn;
  e.v_Origem = "ana";
  e.v_Destinatario = "bruno";
  e.v_NomeArquivo = "f" + std::to_string(isn) + ".txt";
  e.v_DataEnvio = data(2024, 1, 1);
  e.v_DataArquivo = data(2023, 12, 31, 23, 59, 58);
  e.v_Status = c_EstadoNaoRecebido;
  return e;
}

// The rows of `model` in the order of `column`, by their ISNs.
std::vector<std::int32_t> ordem(const InboxModel& model, InboxModel::Column column, bool descending = false) {
  // Turns the model's sorted row indices into ISNs, so each expected order can be written as ISNs.
  std::vector<std::int32_t> isns;
  for (const std::size_t r : model.sortedRows(column, descending)) isns.push_back(model.entry(r).v_IsnArquivo);
  return isns;
}

TEST(InboxModel, NumbersAndDatesSortByTheirValuesAndTextsWithoutCase) {
  // Each column's values are chosen so that sorting their texts would give
  // another order than sorting their values.
  std::vector<T_RegItemListaArquivos> rows = {item(1), item(2), item(3), item(4)};
  // As texts, "10" < "4294967295" < "9". By value the order is 0, 9, 10, max, which gives ISNs 4,
  // 2, 1, 3.
  rows[0].v_Tamanho = 10, rows[1].v_Tamanho = 9, rows[2].v_Tamanho = 4294967295u, rows[3].v_Tamanho = 0;
  // By value -3 < 0 < 7 < 12, which gives ISNs 4, 2, 3, 1.
  rows[0].v_NumControle = 12, rows[1].v_NumControle = 0, rows[2].v_NumControle = 7, rows[3].v_NumControle = -3;
  // "31/01/2024" < "01/02/2024" as dates, not as texts; the same day by hour.
  rows[0].v_DataEnvio = data(2024, 2, 1, 9);
  rows[1].v_DataEnvio = data(2024, 1, 31, 23);
  rows[2].v_DataEnvio = data(2024, 2, 1, 10);
  rows[3].v_DataEnvio = data(2023, 12, 1);
  // Not received (0, empty) before received.
  rows[0].v_DataRecebUsuario = data(2024, 3, 1), rows[2].v_DataRecebUsuario = data(2024, 2, 29);
  // Ignoring case, the order is alpha, beta, charlie, delta, which gives ISNs 3, 1, 2, 4.
  rows[0].v_Assunto = "beta", rows[1].v_Assunto = "CHARLIE", rows[2].v_Assunto = "Alpha", rows[3].v_Assunto = "delta";
  // Equal without case: the list's order stays.
  rows[0].v_Origem = "ana", rows[1].v_Origem = "ANA", rows[2].v_Origem = "Ana", rows[3].v_Origem = "ana";
  // Ascending gives abel, ZECA, then the two Érica rows as one key in list order. So É sorts after
  // z here, and descending gives 1, 2, 3, 4.
  rows[0].v_Destinatario = "Érica", rows[1].v_Destinatario = "érica", rows[2].v_Destinatario = "ZECA",
  rows[3].v_Destinatario = "abel";
  // A date that is not a number sorts first instead of breaking the order.
  rows[0].v_DataExclusao = std::numeric_limits<double>::quiet_NaN(), rows[1].v_DataExclusao = data(2024, 5, 1);

  InboxModel m;
  m.setEntries(rows);
  using C = InboxModel::Column;
  // Descending reverses the order of different keys; equal keys keep theirs.
  struct Caso {
    C coluna;
    std::vector<std::int32_t> crescente, decrescente;
  } casos[] = {
      {C::Size, {4, 2, 1, 3}, {3, 1, 2, 4}},
      {C::ControlNumber, {4, 2, 3, 1}, {1, 3, 2, 4}},
      {C::SentDate, {4, 2, 1, 3}, {3, 1, 2, 4}},
      {C::EntryId, {4, 2, 1, 3}, {3, 1, 2, 4}},
      {C::ReceivedByUser, {2, 4, 3, 1}, {1, 3, 2, 4}},
      {C::Subject, {3, 1, 2, 4}, {4, 2, 1, 3}},
      {C::Sender, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {C::Addressee, {4, 3, 1, 2}, {1, 2, 3, 4}},
      {C::RemovalDate, {1, 3, 4, 2}, {2, 3, 4, 1}},
      {C::Isn, {1, 2, 3, 4}, {4, 3, 2, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(m.columns()[c.coluna].title);
    EXPECT_EQ(ordem(m, c.coluna), c.crescente);
    EXPECT_EQ(ordem(m, c.coluna, true), c.decrescente);
  }
  // "Érica" and "érica" are one key.
  EXPECT_TRUE(m.sortKey(0, C::Addressee) == m.sortKey(1, C::Addressee));
  EXPECT_TRUE(m.sortKey(1, C::Size) < m.sortKey(0, C::Size));
}

TEST(InboxModel, DateColumnsSortEmptyCellsFirstAsTheirTextsShow) {
  // Values that show no date (0 where a date is optional, NaN, out of range)
  // sort with the empty cells, by value; the others by value.
  const TDateTime nan = std::numeric_limits<double>::quiet_NaN();
  // Covers 0, NaN, a value too large, a negative value, infinity and 1900, plus two zeros and two
  // equal dates, so that the stability of equal keys is checked too.
  const TDateTime values[] = {data(2024, 2, 1, 9), 0, nan, 1e10, data(2024, 1, 31), -1e7, 0, data(2024, 2, 1, 9),
                              std::numeric_limits<double>::infinity(), data(1900, 1, 1)};
  std::vector<T_RegItemListaArquivos> rows;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    T_RegItemListaArquivos e = item(static_cast<std::int32_t>(i + 1));
    e.v_DataEnvio = e.v_DataRecebUsuario = e.v_DataRecebDestinatario = e.v_DataExclusao = values[i];
    rows.push_back(e);
  }
  InboxModel model;
  model.setEntries(rows, false);
  using C = InboxModel;
  for (const C::Column column : {C::SentDate, C::ReceivedByUser, C::ReceivedByAddressee, C::RemovalDate})
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(column) + (descending ? " descending" : ""));
      // The keys as the cell texts say: an empty text is an empty cell.
      std::vector<SortKey> keys;
      for (std::size_t r = 0; r < rows.size(); ++r)
        keys.push_back(model.cellText(r, column).empty() ? SortKey::emptyDate(values[r]) : SortKey::date(values[r]));
      std::vector<std::size_t> expected(rows.size());
      std::iota(expected.begin(), expected.end(), std::size_t{0});
      // A stable sort keeps equal keys in row order, which is what the model must match in both
      // directions.
      std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return descending ? keys[b] < keys[a] : keys[a] < keys[b];
      });
      EXPECT_EQ(model.sortedRows(column, descending), expected);
    }
}

TEST(InboxModel, CellsShowTheInboxTextsAndKeepTheRawValues) {
  T_RegItemListaArquivos e = item(77);
  e.v_Origem = "ana";
  e.v_Destinatario = "equipe";
  // The quarter second does not show: the text stops at :09.
  e.v_DataEnvio = data(2024, 2, 29, 13, 5, 9) + 0.25 / 86400.0;  // a quarter second past
  e.v_Tamanho = 4294967295u;
  e.v_NumControle = 0;
  e.v_LoginAlternativoOrigem = "";
  e.v_Versao = {0, 0, 0, 0};
  e.v_DataExclusao = data(2024, 3, 2, 8);
  e.v_TipoExclusao = 1;
  e.v_TipoPacote = t_TipoPacote::tpPacoteComposto;
  e.v_Aprovado = true;
  e.v_TemProtocolo = true;
  InboxModel m;
  m.setEntries({e});
  using C = InboxModel::Column;
  // Sender and addressee appear in capitals. The largest 32-bit size is shown as is. Control
  // number 0 shows "-", an empty alternative login shows "*" and an all-zero version shows
  // nothing.
  const std::pair<C, std::string> esperados[] = {
      {C::Sender, "ANA"},
      {C::Addressee, "EQUIPE"},
      {C::SentDate, "29/02/2024 13:05:09"},
      {C::UserState, "Não Recebido"},
      {C::Size, "4294967295"},
      {C::FileDate, "31/12/2023 23:59:58"},
      {C::ReceivedByUser, ""},
      {C::ControlNumber, "-"},
      {C::Protocol, "Sim"},
      {C::OtherFolder, "Não"},
      {C::Version, ""},
      {C::AlternativeLogin, "*"},
      {C::Isn, "77"},
      {C::RemovalDate, "02/03/2024 08:00:00"},
      {C::RemovalKind, "Por usuário"},
      {C::PackageType, "2"},
      {C::StatusCode, "2"},
      {C::Approved, "Aprovado"},
  };
  for (const auto& [coluna, texto] : esperados) EXPECT_EQ(m.cellText(0, coluna), texto) << m.columns()[coluna].title;
  // 27 columns in all.
  EXPECT_EQ(m.columnCount(), 27u);
  EXPECT_EQ(m.columns()[C::EntryId].title, "Id.Entrada");

  // The entry date as a plain number reads back as the very same double,
  // and the row still holds that double.
  for (const double v : {e.v_DataEnvio, 45000.5, 0.1, 45678.000011574074, -693593.0}) {
    e.v_DataEnvio = v;
    m.setEntries({e});
    const std::string texto = m.cellText(0, C::EntryId);
    EXPECT_EQ(std::strtod(texto.c_str(), nullptr), v) << texto;
    EXPECT_EQ(m.entry(0).v_DataEnvio, v);
  }
  // findIsn returns a pointer to the stored entry, or null when no row has that ISN.
  EXPECT_EQ(m.findIsn(77), &m.entry(0));
  EXPECT_EQ(m.findIsn(78), nullptr);
}

// Reads `csv` with Python's csv module; every row as its fields.
std::vector<std::vector<std::string>> leComPython(const std::string& csv, char separador) {
  // The process id keeps the file name apart from other test runs going on at the same time.
  const fs::path arquivo = fs::temp_directory_path() / ("velmar-csv-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(arquivo, std::ios::binary) << csv;
  const fs::path saida = arquivo.string() + ".json";
  // Python reads the file with newline="" and UTF-8, so line breaks inside quoted fields stay part
  // of the field. The rows are printed as JSON into a second file.
  const std::string cmd =
      "python3 -c 'import csv,sys,json; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\"), delimiter=sys.argv[2]))))' " +
      arquivo.string() + " '" + std::string(1, separador) + "' > " + saida.string();
  // Needs python3 on the path; any other exit status fails the test.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(saida, std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(arquivo);
  fs::remove(saida);
  std::vector<std::vector<std::string>> linhas;
  // Each JSON array becomes one row of strings.
  for (const QJsonValue& linha : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
    linhas.emplace_back();
    for (const QJsonValue& campo : linha.toArray()) linhas.back().push_back(campo.toString().toStdString());
  }
  return linhas;
}

TEST(ListModels, CsvQuotesWhatNeedsItAndReadsBackAsTheCells) {
  // Subjects containing each separator, quotes, a leading quote, LF, CRLF, a lone CR, an empty
  // text, spaces, a tab and non-ASCII text.
  const std::string assuntos[] = {
      "simples",
      "com; ponto e vírgula",
      "com, vírgula",
      "com \"aspas\" dentro",
      "\"começa com aspas",
      "duas\nlinhas",
      "quebra\r\nde Windows",
      "só\rCR",
      "",
      "  espaços  ",
      "tab\taqui",
      "ação ç ü 日本",
  };
  std::vector<T_RegItemListaArquivos> rows;
  for (const std::string& a : assuntos) {
    rows.push_back(item(static_cast<std::int32_t>(rows.size()) + 1));
    rows.back().v_Assunto = a;
    // The file name gets the same text, so a second column is put through the same cases.
    rows.back().v_NomeArquivo = a + ".txt";
  }
  InboxModel m;
  m.setEntries(rows);
  // For each separator, Python must read back a header row with the column titles and then every
  // cell exactly as cellText shows it.
  for (const char separador : {';', ',', '\t'}) {
    SCOPED_TRACE(std::string("separator ") + separador);
    const std::string csv = m.csv(std::string(1, separador));
    const auto linhas = leComPython(csv, separador);
    ASSERT_EQ(linhas.size(), rows.size() + 1);
    for (std::size_t c = 0; c < m.columnCount(); ++c) EXPECT_EQ(linhas[0].at(c), m.columns()[c].title);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(linhas[r + 1].size(), m.columnCount()) << r;
      for (std::size_t c = 0; c < m.columnCount(); ++c) EXPECT_EQ(linhas[r + 1][c], m.cellText(r, c)) << r << "," << c;
    }
  }
  // Only what needs it is quoted, and quotes are doubled.
  EXPECT_EQ(csvField("simples", ";"), "simples");
  // A field is quoted only when it holds the separator in use, a quote or a line break. With ","
  // as separator, "a;b" stays bare.
  EXPECT_EQ(csvField("a;b", ";"), "\"a;b\"");
  EXPECT_EQ(csvField("a;b", ","), "a;b");
  EXPECT_EQ(csvField("diz \"oi\"", ";"), "\"diz \"\"oi\"\"\"");
  EXPECT_EQ(csvField("a\rb", ";"), "\"a\rb\"");
  // A separator of several characters is detected as a whole.
  EXPECT_EQ(csvField("a||b", "||"), "\"a||b\"");
  // Chosen rows, in the order given; an empty separator is a comma.
  const auto escolhidas = leComPython(m.csv("", {1, 0}), ',');
  ASSERT_EQ(escolhidas.size(), 3u);
  EXPECT_EQ(escolhidas[1].at(InboxModel::Isn), "2");
  EXPECT_EQ(escolhidas[2].at(InboxModel::Isn), "1");
}

// A row that has not been sent, holding a cipher key that must never show.
OutboxRow linhaSaida(std::string nome, std::string assunto, std::string destinos, std::string pasta) {
  OutboxRow r;
  r[OutboxColumn::Name] = std::move(nome);
  r[OutboxColumn::Subject] = std::move(assunto);
  r[OutboxColumn::Addressees] = std::move(destinos);
  r[OutboxColumn::State] = c_NaoEnviado;
  r[OutboxColumn::Folder] = std::move(pasta);
  r[OutboxColumn::CipherKey] = "chave secreta";
  return r;
}

TEST(ListModels, OutboxRowsMarksAndTheirNotices) {
  OutboxModel m;
  ASSERT_EQ(m.columnCount(), c_OutboxColumns);
  EXPECT_EQ(m.columns()[3].kind, ColumnKind::Integer);
  EXPECT_EQ(m.columns()[4].kind, ColumnKind::Date);
  std::vector<ModelChange> avisos;
  const int id = m.subscribe([&](const ModelChange& c) { avisos.push_back(c); });
  // Three appends, one setCell and the first setMarked make five notices. The repeated setMarked
  // adds none. Rows 0 and 2 were appended marked and row 1 was marked later, so three rows are
  // marked.
  m.appendRow(linhaSaida("a.txt", "Primeiro", "BRUNO;EQUIPE", "/home/ana"), true);
  m.appendRow(linhaSaida("b.pdf", "Segundo", "CARLA", "/home/ana/docs/"), false);
  m.appendRow(linhaSaida("c.pdf", "Terceiro", "CARLA", "/home/ana"), true);
  m.setCell(1, OutboxColumn::State, c_EnviadoOk);
  m.setMarked(1, true);
  m.setMarked(1, true);  // no change, no notice
  ASSERT_EQ(avisos.size(), 5u);
  EXPECT_EQ(avisos[1].kind, ModelChange::Kind::RowsAppended);
  EXPECT_EQ(avisos[1].first, 1u);
  EXPECT_EQ(avisos[3].kind, ModelChange::Kind::RowChanged);
  EXPECT_EQ(m.marks().v_QtdMarcados(), 3u);

  // Removing keeps rows, marks and count together.
  m.removeRows({2, 0});
  ASSERT_EQ(m.rowCount(), 1u);
  // The path joins the folder and the name, with the folder's own trailing slash kept.
  EXPECT_EQ(m.row(0).path(), "/home/ana/docs/b.pdf");
  EXPECT_EQ(m.markedRows(), (std::vector<std::size_t>{0}));
  // Later changes are no longer recorded.
  m.unsubscribe(id);

  // The key never leaves the row: blank when shown or exported.
  m.appendRow(linhaSaida("d.txt", "Quarto", "ANA", "/tmp"), false);
  // The key stays in the row, but its cell shows nothing and the CSV does not contain it.
  EXPECT_EQ(m.row(1)[OutboxColumn::CipherKey], "chave secreta");
  EXPECT_EQ(m.cellText(1, static_cast<std::size_t>(OutboxColumn::CipherKey)), "");
  EXPECT_EQ(m.csv(";").find("chave"), std::string::npos);

  OutboxRow tipo;
  // "3" and "1" map to their package types. Empty, unknown and negative texts all give the legacy
  // type.
  for (const auto& [texto, esperado] : std::vector<std::pair<std::string, t_TipoPacote>>{
           {"3", t_TipoPacote::tpPacotePasta}, {"1", t_TipoPacote::tpPacoteSimples}, {"", t_TipoPacote::tpLegado},
           {"9", t_TipoPacote::tpLegado}, {"-1", t_TipoPacote::tpLegado}}) {
    tipo[OutboxColumn::PackageType] = texto;
    EXPECT_EQ(tipo.packageType(), esperado) << texto;
  }
}

TEST(ListModels, HistoriesHaveTheirColumnsAndNoRowYet) {
  const HistoryModel saida(HistoryModel::Kind::Outgoing), entrada(HistoryModel::Kind::Incoming);
  // Both kinds have 14 columns each, with their own titles and sort kinds.
  ASSERT_EQ(saida.columnCount(), 14u);
  ASSERT_EQ(entrada.columnCount(), 14u);
  EXPECT_EQ(saida.columns()[3].title, "Data do envio");
  EXPECT_EQ(saida.columns()[3].kind, ColumnKind::Date);
  EXPECT_EQ(saida.columns()[11].title, "Isn");
  EXPECT_EQ(saida.columns()[11].kind, ColumnKind::Integer);
  EXPECT_EQ(entrada.columns()[2].title, "Data recepção");
  EXPECT_EQ(entrada.columns()[12].kind, ColumnKind::Integer);
  EXPECT_EQ(saida.rowCount(), 0u);
  const std::string csv = entrada.csv(";");
  // With no rows, the CSV is the header line alone, ended by a single newline.
  EXPECT_EQ(csv.rfind("Nome;Assunto;Data recepção;Recebido por;", 0), 0u) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1);
}

}  // namespace
}  // namespace velmar
