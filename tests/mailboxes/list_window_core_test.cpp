// What the list windows show and do, without a window: the check marks and
// the status text, the header sort cycle, the order of each column kind, the
// exported text read back by Python's csv module, and the printed report's
// layout recorded from its canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "../support/python_csv.h"
#include "../support/temp_folder.h"
#include "mailboxes/list_export.h"
#include "mailboxes/list_marks.h"
#include "mailboxes/list_report.h"
#include "mailboxes/text_list_model.h"

namespace velmar {
namespace {

// Builds n columns captioned "C0" to "C(n-1)" from a caption alone. The cells are then read back
// as plain text.
std::vector<ListColumn> columns(std::size_t n) {
  std::vector<ListColumn> c;
  for (std::size_t i = 0; i < n; ++i) c.push_back({"C" + std::to_string(i)});
  return c;
}

// Reads the marks row by row, so the result is always ascending whatever order the rows were
// marked in.
std::vector<std::size_t> markedSet(const ListMarks& marks) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < marks.rowCount(); ++r)
    if (marks.marked(r)) rows.push_back(r);
  return rows;
}

// The steps share one ListMarks, so each step's expected marks, anchor and status assume every
// earlier step has run. Row 2 carries c_ArquivoRemovido in its fifth column, which is why select
// all leaves it unmarked. The click positions index into `shown`, so position 1 is row 0 and
// position 4 is row 4.
TEST(ListMarks, ClicksRangesTogglesAndSelectAllKeepTheCountAndTheStatusText) {
  TextListModel model(columns(5));
  model.setRows({{"a"}, {"b"}, {"c", "", "", "", c_ArquivoRemovido}, {"d"}, {"e"}, {"f"}});
  // Ranges run over the order shown, not the model's.
  const std::vector<std::size_t> shown = {3, 0, 5, 1, 4, 2};
  ListMarks marks;
  // The total in the status text comes from this row count: 6 here and 4 after two rows are
  // removed.
  marks.reset(model.rowCount());
  using Rows = std::vector<std::size_t>;
  struct Step {
    const char* what;
    std::function<void()> act;
    Rows marked;
    std::optional<std::size_t> anchor;
    std::string status;
  } steps[] = {
      {"nothing marked", [] {}, {}, std::nullopt, " (Total de arquivos: 6)"},
      {"click row 0", [&] { marks.click(shown, 1, false); }, {0}, 0, "1 Arquivo Selecionado (Total de arquivos: 6)"},
      {"shift-click row 4 marks the shown range", [&] { marks.click(shown, 4, true); }, {0, 1, 4, 5}, 4,
       "4 Arquivos Selecionados (Total de arquivos: 6)"},
      {"shift-click the marked row 5 unmarks up to the anchor", [&] { marks.click(shown, 2, true); }, {0}, 5,
       "1 Arquivo Selecionado (Total de arquivos: 6)"},
      {"shift-click upwards", [&] { marks.click(shown, 0, true); }, {0, 3, 5}, 3,
       "3 Arquivos Selecionados (Total de arquivos: 6)"},
      {"Space toggles, the anchor stays", [&] { marks.toggle(2); }, {0, 2, 3, 5}, 3,
       "4 Arquivos Selecionados (Total de arquivos: 6)"},
      {"select all skips removed files", [&] { marks.p_SelecionarTodos(model, true); }, {0, 1, 3, 4, 5}, 3,
       "5 Arquivos Selecionados (Total de arquivos: 6)"},
      {"marking a marked row changes nothing", [&] { marks.setMarked(1, true); }, {0, 1, 3, 4, 5}, 3,
       "5 Arquivos Selecionados (Total de arquivos: 6)"},
      {"removing rows clears the anchor", [&] { marks.removeRows({4, 1}); }, {0, 2, 3}, std::nullopt,
       "3 Arquivos Selecionados (Total de arquivos: 4)"},
      {"shift-click without anchor marks one row", [&] { marks.click({0, 1, 2, 3}, 1, true); }, {0, 1, 2, 3}, 1,
       "4 Arquivos Selecionados (Total de arquivos: 4)"},
      {"unselect all", [&] { marks.p_SelecionarTodos(model, false); }, {}, 1, " (Total de arquivos: 4)"},
      {"an empty list says nothing", [&] { marks.reset(0); }, {}, std::nullopt, ""},
  };
  for (Step& s : steps) {
    // Labels any failure below with the step's name.
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(markedSet(marks), s.marked);
    EXPECT_EQ(marks.v_QtdMarcados(), s.marked.size());
    EXPECT_EQ(marks.v_UltimoChecado(), s.anchor);
    EXPECT_EQ(marks.statusText(), s.status);
  }
  marks.reset(3);
  // The comma operator runs both calls, leaving rows 0 and 2 marked.
  marks.setMarked(2, true), marks.setMarked(0, true);
  // markedRows keeps the order of the list it is given, so {2, 1, 0} yields {2, 0} rather than
  // ascending order.
  EXPECT_EQ(marks.markedRows({2, 1, 0}), (Rows{2, 0}));
}

// Short rows are padded with empty cells and long rows are cut to the column count ("a mais" is
// dropped). An empty appendRows sends no notice, which is why there are four notices: reset, one
// for the two-row append, appendRow, and the removal.
TEST(TextListModel, CellsReadBackAsGivenAndAppendsComeWithOneNotice) {
  TextListModel model(columns(3));
  std::vector<ModelChange> notices;
  model.subscribe([&](const ModelChange& c) { notices.push_back(c); });
  model.setRows({{"a", "", "c"}, {"só um"}, {"x", "y", "z", "a mais"}});
  model.appendRows({{"d", "e", "f"}, {}});
  model.appendRows({});
  model.appendRow({"fora"});
  // Removes row 5, the "fora" row appended last, leaving the five expected rows.
  model.removeRows(5, 1);
  const std::vector<std::vector<std::string>> expected = {
      {"a", "", "c"}, {"só um", "", ""}, {"x", "y", "z"}, {"d", "e", "f"}, {"", "", ""}};
  ASSERT_EQ(model.rowCount(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(model.cellText(r, c), expected[r][c]) << r << "," << c;
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0].kind, ModelChange::Kind::Reset);
  EXPECT_EQ(notices[1].kind, ModelChange::Kind::RowsAppended);
  EXPECT_EQ(notices[1].first, 3u);
  EXPECT_EQ(notices[1].count, 2u);
  EXPECT_EQ(notices[3].kind, ModelChange::Kind::RowsRemoved);
  EXPECT_EQ(notices[3].first, 5u);
  EXPECT_EQ(notices[3].count, 1u);
  // Removes rows 1 and 2, so the "d e f" row moves to index 1 and the all-empty row to index 2.
  model.removeRows(1, 2);
  EXPECT_EQ(model.rowCount(), 3u);
  EXPECT_EQ(model.cellText(1, 2), "f");
  EXPECT_EQ(model.cellText(2, 0), "");
}

// Clicking the remembered column sorts descending and forgets it. Any other click sorts ascending
// and remembers its column. For example, 2, 2, 2 gives ascending, descending, then ascending
// again, because the second click cleared the memory.
TEST(SortCycle, SameHeaderReversesThenAscendsAndTheColumnIsShared) {
  SortCycle cycle;
  // Each click: column, whether it sorts descending, the column remembered.
  const struct {
    std::size_t column;
    bool descending;
    std::optional<std::size_t> last;
  } clicks[] = {{2, false, 2}, {2, true, std::nullopt}, {2, false, 2}, {5, false, 5}, {2, false, 2},
                {2, true, std::nullopt}, {5, false, 5}, {5, true, std::nullopt}};
  for (const auto& c : clicks) {
    EXPECT_EQ(cycle.click(c.column), c.descending) << c.column;
    EXPECT_EQ(cycle.lastColumn(), c.last);
  }
  // Every call returns the same object, so all the lists share one cycle.
  EXPECT_EQ(&sharedSortCycle(), &sharedSortCycle());
}

TEST(ListSorting, TextsWithoutCaseNumbersBy64BitValueDatesAfterEmptyAndBadCells) {
  TextListModel model({{"Nome"}, {"Tamanho", ColumnKind::Integer}, {"Data", ColumnKind::Date}});
  model.setRows({
      {"beta", "3000000000", "01/02/2024 09:00:00"},
      {"Alpha", "2147483648", ""},
      {"CHARLIE", "abc", "garbage"},
      {"alpha", "999", "31/01/2024 23:00:00"},
      {"delta", "-5", ""},
      {"Épsilon", "9223372036854775807", "32/01/2024"},
      {"éclair", " 12 ", "01/01/2023"},
  });
  using Rows = std::vector<std::size_t>;
  // Equal keys keep the list's order, ascending or descending.
  EXPECT_EQ(model.sortedRows(0), (Rows{1, 3, 0, 2, 4, 6, 5}));
  // Alpha (1) and alpha (3) compare equal ignoring case, and 1 stays before 3 in both directions.
  // The accented names sort after delta, with éclair before Épsilon.
  EXPECT_EQ(model.sortedRows(0, true), (Rows{5, 6, 4, 2, 0, 1, 3}));
  // Non-numbers count as 0; sizes past 2 GiB and 4 GiB keep their order.
  EXPECT_EQ(model.sortedRows(1), (Rows{4, 2, 6, 3, 1, 0, 5}));
  // Empty cells, then cells that are no date (as texts), then dates by time.
  EXPECT_EQ(model.sortedRows(2), (Rows{1, 4, 5, 2, 6, 3, 0}));
  // In descending order the groups reverse too, but the tie between the empty rows 1 and 4 keeps
  // their list order.
  EXPECT_EQ(model.sortedRows(2, true), (Rows{0, 3, 6, 2, 5, 1, 4}));

  const struct {
    const char* text;
    std::int64_t value;
  } integers[] = {{"42", 42}, {" -7 ", -7}, {"+3", 3}, {"4294967296", 4294967296LL}, {"1.5", 0}, {"", 0},
                  {"12a", 0}, {"99999999999999999999", 0}};
  for (const auto& i : integers) EXPECT_EQ(integerValueOfText(i.text), i.value) << i.text;
  // Dates are dd/mm/yyyy, optionally followed by a space and hh:mm or hh:mm:ss.
  EXPECT_EQ(dateValueOfText("29/02/2024 13:05:09"), *encodeDateTime({2024, 2, 29, 13, 5, 9}));
  EXPECT_EQ(dateValueOfText("29/02/2024"), *encodeDateTime({2024, 2, 29}));
  EXPECT_EQ(dateValueOfText("29/02/2024 13:05"), *encodeDateTime({2024, 2, 29, 13, 5}));
  // Gives NaN for a day that does not exist (2023 is not a leap year), for year-first order, for
  // hour 25, for letters and for a wrong separator.
  for (const char* bad : {"29/02/2023", "2024-02-29", "29/02/2024 25:00:00", "aa/bb/cccc", "29/02/2024x13:05"})
    EXPECT_TRUE(std::isnan(dateValueOfText(bad))) << bad;
}

// The order of a plain stable sort on the cells' keys, which sortRows must
// give without comparing SortKeys.
std::vector<std::size_t> stableOrder(const ListModel& model, std::vector<std::size_t> rows, std::size_t column,
                                     bool descending) {
  // Keys are taken for every model row by index, so `rows` can be any subset of them.
  std::vector<SortKey> keys;
  for (std::size_t r = 0; r < model.rowCount(); ++r) keys.push_back(model.sortKey(r, column));
  // The descending order swaps the arguments instead of reversing the result, so equal keys keep
  // their input order in both directions.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    return descending ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return rows;
}

TEST(ListSorting, EveryColumnKindGivesTheOrderOfAStableSortOnItsKeysBothWays) {
  const std::vector<ListColumn> kinds = {{"Texto"}, {"Número", ColumnKind::Integer}, {"Data", ColumnKind::Date}};
  // Small hand-picked lists, then a large one with many ties, texts that
  // share their first eight bytes or more, and every group of date cells.
  std::vector<std::vector<std::string>> large;
  const char* texts[] = {"arquivo_2024_", "ARQUIVO_2024_", "arquivo", "Arquivo_2024_b", "relatório", "RELATÓRIO",
                         "", "a", "arquivo\x7f", "Ärger", "straße", "STRASSE", "zz"};
  const char* dates[] = {"", "01/02/2024 09:00:00", "garbage", "31/01/2024", "01/02/2024 09:00:00",
                         "32/01/2024", "01/01/1900", "Garbage", "31/12/9999 23:59:59"};
  const char* numbers[] = {"0", "-1", "9223372036854775807", "-9223372036854775808", "abc", "12", " 12 ", "7"};
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so the large list is the same on every run.
  // Dropping the low 8 bits before the modulo picks the index.
  auto next = [&seed](std::size_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 3000; ++i)
    large.push_back({std::string(texts[next(std::size(texts))]) + (next(3) == 0 ? std::to_string(next(40)) : ""),
                     numbers[next(std::size(numbers))], dates[next(std::size(dates))]});
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"no rows", {}},
      {"one row", {{"x", "1", "01/01/2024"}}},
      {"all keys equal", {{"a", "5", ""}, {"A", "5", ""}, {"a", "+5", ""}, {"a", " 5", ""}}},
      {"only bad dates and texts past eight bytes",
       {{"abcdefghZ", "1", "zzz"}, {"ABCDEFGHa", "2", "ZZZ"}, {"abcdefgh", "3", "aaa"}, {"abcdefgh", "4", "zzz"}}},
      {"many ties and prefixes", large},
  };
  for (const auto& c : cases) {
    TextListModel model(kinds);
    model.setRows(c.rows);
    std::vector<std::size_t> all(model.rowCount());
    std::iota(all.begin(), all.end(), std::size_t{0});
    // A part of the rows in another order: ties keep that order.
    std::vector<std::size_t> part;
    // Walks the indexes downwards and skips every r % 3 == 1, so the subset is both partial and
    // reversed. With no rows the loop does not run.
    for (std::size_t r = model.rowCount(); r-- > 0;)
      if (r % 3 != 1) part.push_back(r);
    for (std::size_t column = 0; column < kinds.size(); ++column)
      for (const bool descending : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", column " + std::to_string(column) + (descending ? ", descending" : ""));
        // sortedRows covers all rows. sortRows below reorders a given vector in place and must
        // keep that vector's order for ties.
        EXPECT_EQ(model.sortedRows(column, descending), stableOrder(model, all, column, descending));
        std::vector<std::size_t> rows = part;
        model.sortRows(rows, column, descending);
        EXPECT_EQ(rows, stableOrder(model, part, column, descending));
      }
  }
}

TEST(ListExport, MarkedRowsUnderTheIdentifierAndCaptionsReadBackByPython) {
  TextListModel model({{"Nome"}, {"Tamanho", ColumnKind::Integer}, {"Data", ColumnKind::Date}, {"Assunto; etc"}});
  const std::vector<std::vector<std::string>> rows = {
      {"a.txt", "10", "01/02/2024 09:00:00", "simples"},
      {"b;c.txt", "20", "", "com \"aspas\""},
      {"d,e.txt", "30", "", "duas\nlinhas"},
      {"f\tg.txt", "40", "", "CR LF\r\nno meio"},
      {"ç ã 日本", "50", "", "\"começa e termina com aspas\""},
      {"fora", "60", "", "não marcada"},
  };
  model.setRows(rows);
  // Row 5 is not marked, so it must not appear. The rows must come out in this order, not the
  // model's.
  const std::vector<std::size_t> marked = {4, 0, 1, 2, 3};  // the order shown
  test::TempFolder dir;
  for (const std::string sepcsv : {"", ";x", ",", "\t"}) {
    const char separator = exportSeparator(sepcsv);
    SCOPED_TRACE(std::string("separator ") + separator);
    for (const std::string identifier : {"", "LstEntrada"}) {
      const std::string text = listExportText(model, marked, identifier, separator);
      test::writeFile(dir.path("lista.csv"), text);
      // Python's csv reader must give back each cell exactly, including separators, quotes, LF, CR
      // LF and multibyte text.
      const auto lines = test::readCsvWithPython(dir.path("lista.csv"), separator);
      std::size_t at = 0;
      if (!identifier.empty()) {
        ASSERT_GE(lines.size(), 1u);
        // With an identifier, a type line comes first: the identifier plus ":Text", then Number
        // and Date, padded with "Text" up to c_QtdTiposColunas entries.
        std::vector<std::string> types = {identifier + ":Text", "Number", "Date"};
        types.resize(c_QtdTiposColunas, "Text");
        EXPECT_EQ(lines[at++], types);
      }
      // One caption line plus one line per marked row, after the optional type line.
      ASSERT_EQ(lines.size(), at + 1 + marked.size()) << text;
      EXPECT_EQ(lines[at++], (std::vector<std::string>{"Nome", "Tamanho", "Data", "Assunto; etc"}));
      for (const std::size_t r : marked) EXPECT_EQ(lines[at++], rows[r]) << r;
    }
  }
  EXPECT_EQ(exportSeparator(""), ';');
  // Only what needs quotes gets them.
  EXPECT_EQ(listExportText(model, {0}, "", ';'), "Nome;Tamanho;Data;\"Assunto; etc\"\r\na.txt;10;01/02/2024 09:00:00;simples\r\n");
}

// Every call the report makes, one line each.
class RecordingCanvas : public ReportCanvas {
 public:
  std::vector<std::string> calls;
  void newPage() override { calls.push_back("page"); }
  // Records position, width, alignment (L, R or C) and text as one string, so whole layouts can be
  // compared as lists.
  void text(int x, int y, int width, ReportAlignment a, const std::string& t) override {
    const char* align = a == ReportAlignment::Left ? "L" : a == ReportAlignment::Right ? "R" : "C";
    calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + align +
                    " " + t);
  }
  void line(int x1, int y1, int x2, int y2) override {
    calls.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2));
  }
  // Ten units per character.
  int textWidth(std::string_view t) const override {
    int n = 0;
    // Counts UTF-8 code points: bytes of the form 10xxxxxx continue a character and are not
    // counted, so "ã" measures 10 and not 20.
    for (const char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return 10 * n;
  }
  // The texts at `y` (rows, captions), in order, per page.
  std::vector<std::string> textsAt(int y) const {
    std::vector<std::string> out;
    // Picks text calls whose string contains y with a space on each side.
    const std::string prefix = " " + std::to_string(y) + " ";
    for (const std::string& c : calls)
      if (c.starts_with("text ") && c.find(prefix) != std::string::npos) out.push_back(c);
    return out;
  }
};

// Font height 10: h = 12; page height 180: r = 3, four rows a page.
ReportDevice printer() {
  // devicePpi ÷ listPpi is 2, so list widths are doubled on this device.
  ReportDevice d;
  d.kind = ReportDevice::Kind::Printer;
  d.pageWidth = 1000, d.pageHeight = 180, d.fontHeight = 10;
  d.devicePpi = 192, d.listPpi = 96;
  return d;
}

ListReport report(std::size_t rows) {
  ListReport r;
  // Printer widths: 2 × list width + "XXX" (30): 130, 90, 830; the third
  // column would pass the page width and ends every row.
  r.columns = {{"Nome", 50, ReportAlignment::Left}, {"Tamanho", 30, ReportAlignment::Right},
               {"Largo", 400, ReportAlignment::Centre}};
  r.rowCount = rows;
  r.cell = [](std::size_t row, std::size_t column) -> std::optional<std::string> {
    return "r" + std::to_string(row) + "c" + std::to_string(column);
  };
  r.title = "Caixa de Entrada";
  r.closingText = " Desde 01/01/2024";
  r.now = {2024, 3, 5, 7, 8, 9};
  return r;
}

// The title is at y 24, a rule at 48 and the captions at 60. A rule at 72 comes next, then rows
// from 84 one per 12 units, a rule under the last row (96), and the total at 102. The third column
// does not appear because 30 + 130 + 90 + 830 = 1080 is past the page width.
TEST(ListReport, OnePageIsLaidOutByTheMeasures) {
  RecordingCanvas canvas;
  EXPECT_EQ(layListReport(report(1), printer(), canvas), 1);
  const std::vector<std::string> expected = {
      "text 30 24 0 L Velmarion Caixa de Entrada  - 05/03/2024  07:08:09   Pág.1",
      "line 30 48 1000 48",
      "text 30 60 130 L Nome",
      "text 160 60 90 R Tamanho",
      "line 30 72 1000 72",
      "text 30 84 130 L r0c0",
      "text 160 84 90 R r0c1",
      "line 30 96 1000 96",
      "text 30 102 0 L 1 item Desde 01/01/2024",
  };
  EXPECT_EQ(canvas.calls, expected);
}

TEST(ListReport, RowsFillPagesOfRPlusOneAndPagesOutsideTheRangeConsumeTheirRows) {
  const struct {
    std::size_t rows;
    int from, to;
    // Per printed page: its number and its first cells.
    std::vector<std::pair<int, std::vector<std::string>>> pages;
    std::string total;  // the last text, or "" when the last page is not printed
  } cases[] = {
      {0, 1, 999999, {{1, {}}}, "0 itens Desde 01/01/2024"},
      {1, 1, 999999, {{1, {"r0c0"}}}, "1 item Desde 01/01/2024"},
      {4, 1, 999999, {{1, {"r0c0", "r1c0", "r2c0", "r3c0"}}}, "4 itens Desde 01/01/2024"},
      {5, 1, 999999, {{1, {"r0c0", "r1c0", "r2c0", "r3c0"}}, {2, {"r4c0"}}}, "5 itens Desde 01/01/2024"},
      {9, 2, 2, {{2, {"r4c0", "r5c0", "r6c0", "r7c0"}}}, ""},
      {9, 3, 9, {{3, {"r8c0"}}}, "9 itens Desde 01/01/2024"},
      {9, 2, 3, {{2, {"r4c0", "r5c0", "r6c0", "r7c0"}}, {3, {"r8c0"}}}, "9 itens Desde 01/01/2024"},
      {9, 4, 9, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, pages " + std::to_string(c.from) + ".." + std::to_string(c.to));
    ListReport r = report(c.rows);
    r.fromPage = c.from, r.toPage = c.to;
    RecordingCanvas canvas;
    EXPECT_EQ(layListReport(r, printer(), canvas), static_cast<int>(c.pages.size()));
    // The row count does not change the rows per page, even with zero rows.
    EXPECT_EQ(reportPagination(c.rows, printer()).rowsPerPage, 4u);
    // Split the calls at the page breaks.
    std::vector<std::vector<std::string>> pages(1);
    for (const std::string& call : canvas.calls) {
      if (call == "page") pages.emplace_back();
      else pages.back().push_back(call);
    }
    if (c.pages.empty()) {
      EXPECT_TRUE(canvas.calls.empty());
      continue;
    }
    ASSERT_EQ(pages.size(), c.pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_TRUE(pages[p].at(0).ends_with("   Pág." + std::to_string(c.pages[p].first))) << pages[p][0];
      std::vector<std::string> firsts;
      // Starts at the first row's y and steps 12 per row, so afterwards it holds the y of the rule
      // under the last row. With no rows that rule sits at 84.
      int bottom = 84;
      for (const std::string& call : pages[p])
        if (call.starts_with("text 30 ") && call.find(" 130 L r") != std::string::npos) {
          firsts.push_back(call.substr(call.rfind(' ') + 1));
          EXPECT_TRUE(call.starts_with("text 30 " + std::to_string(bottom) + " ")) << call;
          bottom += 12;
        }
      EXPECT_EQ(firsts, c.pages[p].second);
      // The line under the last row of each page.
      const bool last = p + 1 == pages.size();
      const std::string closing = "line 30 " + std::to_string(bottom) + " 1000 " + std::to_string(bottom);
      // The rule is the page's last call, or the second to last when the total text follows it.
      EXPECT_EQ(pages[p].at(pages[p].size() - (last && !c.total.empty() ? 2 : 1)), closing);
    }
    const std::string& final = pages.back().back();
    if (c.total.empty()) EXPECT_TRUE(final.starts_with("line ")) << final;
    else EXPECT_EQ(final.substr(final.find(" L ") + 3), c.total);
  }
}

TEST(ListReport, CellsAreCutBlankedOrStarredAndTheCaptionsFollowTheSameRules) {
  ListReport r = report(1);
  r.columns[0].caption = "";
  const std::string values[] = {"abcdefghijklmno", "", "ãéíõúçabcdefghijklmn"};
  r.cell = [&](std::size_t, std::size_t column) -> std::optional<std::string> {
    // A cell with no value is drawn as "***".
    if (column == 1) return std::nullopt;
    return values[0];
  };
  RecordingCanvas canvas;
  layListReport(r, printer(), canvas);
  // 15 characters are 150 units in a 130-unit cell: cut to 13, then "...".
  EXPECT_EQ(canvas.textsAt(84), (std::vector<std::string>{"text 30 84 130 L abcdefghijklm...", "text 160 84 90 R ***"}));
  EXPECT_EQ(canvas.textsAt(60).at(0), "text 30 60 130 L  ");

  // In a PDF: points are list width ÷ 1.33333 and a wide text keeps
  // round(((list width + 1) div font size − 1) × 1.3) characters: 12 here.
  ReportDevice pdf;
  pdf.kind = ReportDevice::Kind::Pdf;
  pdf.pageWidth = 596, pdf.pageHeight = 843, pdf.fontHeight = 10, pdf.fontSize = 10;
  r.columns = {{"Nome", 100, ReportAlignment::Left}, {"Vazio", 300, ReportAlignment::Centre},
               {"Largo", 400, ReportAlignment::Right}};
  // Column 0 gets the 20-character accented text and the other columns get the empty text, which
  // is blanked to a space. Here (100 + 1) div 10 − 1 = 9, and 9 × 1.3 = 11.7 rounds to 12
  // characters: "ãéíõúçabcdef".
  r.cell = [&](std::size_t, std::size_t column) -> std::optional<std::string> { return values[column == 0 ? 2 : 1]; };
  RecordingCanvas pdfCanvas;
  layListReport(r, pdf, pdfCanvas);
  // Margin 3 × 10; widths 75, 225, 300: the third ends past 596.
  EXPECT_EQ(pdfCanvas.textsAt(84),
            (std::vector<std::string>{"text 30 84 75 L ãéíõúçabcdef...", "text 105 84 225 C  "}));
  // On a PDF the rules span the page width of 596.
  EXPECT_EQ(pdfCanvas.calls.at(1), "line 30 48 596 48");
}

TEST(ListReport, PdfPageIsPortraitBelow597PointsOfColumns) {
  const struct {
    std::vector<int> widths;
    PdfPageSize page;
  } cases[] = {
      {{}, {596, 843}},
      {{795}, {596, 843}},                  // 596.25 -> 596
      {{796}, {843, 596}},                  // 597.0
      {{400, 395}, {596, 843}},             // 300 + 296
      {std::vector<int>(299, 2), {843, 596}},  // each 1.5 rounds to 2: 598
  };
  for (const auto& c : cases) EXPECT_EQ(pdfPageSize(c.widths), c.page) << c.widths.size();
}

}  // namespace
}  // namespace velmar
