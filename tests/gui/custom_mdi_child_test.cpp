// The list window driven as a user drives it: clicks on check boxes (Shift
// for ranges), Space on the focused row, header clicks, the view styles,
// exports to text and PDF files (read back by Python's csv module and by
// poppler's pdfinfo and pdftotext), the clipboard, printing and closing.

#include "gui/custom_mdi_child.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

#include "../support/command_output.h"
#include "../support/python_csv.h"
#include "../support/temp_folder.h"
#include "common/message_box.h"
#include "gui/list_table_model.h"
#include "mailboxes/list_export.h"
#include "mailboxes/text_list_model.h"

namespace velmar {
namespace {

// Presenter used by the fixture: it keeps the text of each message in the test's vector and
// answers Close, so nothing waits for a user.
class Recorder : public MessagePresenter {
 public:
  explicit Recorder(std::vector<std::string>& shown) : v_Shown(shown) {}
  MessageResult show(const std::string& text, MessageKind, const std::string&, int, MessageAlignment) override {
    v_Shown.push_back(text);
    return MessageResult::Close;
  }

 private:
  std::vector<std::string>& v_Shown;
};

// A list window with its own title, parameters and identifier.
class ReportWindow : public TCustomMdiChild {
 public:
  using TCustomMdiChild::TCustomMdiChild;
  // The three overrides supply what the exports read: the report title, the text added after the
  // item count, and the identifier that starts the exported header row.
  std::string f_NomeRelatListaArq() const override { return "Relatório de Teste"; }
  std::string f_ParamConsult() const override { return " - Período: janeiro"; }
  std::string f_VelmarIdLog() const override { return "LstTeste"; }
};

// Builds a list with text, integer and date columns. Sizes come from (r * 7919) % 1000, so row 1
// gets 919 and row 2 gets 838. The day cycles from 01 to 09, so row 9 is again 01/01/2024.
std::shared_ptr<TextListModel> sampleList(std::size_t rows) {
  auto list = std::make_shared<TextListModel>(std::vector<ListColumn>{
      {"Nome"}, {"Tamanho", ColumnKind::Integer}, {"Data", ColumnKind::Date}, {"Assunto"}, {"Situação"}});
  std::vector<std::vector<std::string>> cells;
  for (std::size_t r = 0; r < rows; ++r)
    cells.push_back({"arq" + std::to_string(r) + ".txt", std::to_string((r * 7919) % 1000),
                     "0" + std::to_string(1 + r % 9) + "/01/2024 10:00:00", "Assunto " + std::to_string(r), "ok"});
  list->setRows(cells);
  return list;
}

class ListWindow : public ::testing::Test {
 protected:
  // The recorder is installed for every test and removed in TearDown so that it does not outlive
  // v_Shown, which it refers to.
  void SetUp() override { setMessagePresenter(std::make_unique<Recorder>(v_Shown)); }
  void TearDown() override { setMessagePresenter(nullptr); }

  // Shows `w` and waits until it is on screen.
  static void show(QWidget& w) {
    w.resize(900, 500);
    w.show();
    // Clicks are sent only after the window is exposed, so the views have their final geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  }

  // The centre of the check box of the shown row `row` in `view`.
  static QPoint checkBox(QAbstractItemView* view, int row) {
    // The option is filled as for drawing a checkable item, so the style's check indicator
    // rectangle matches where the view draws the box. A 16 by 16 icon size is used when the view
    // has none.
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem opt;
    opt.initFrom(view->viewport());
    opt.rect = view->visualRect(index);
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                   QStyleOptionViewItem::HasDecoration;
    opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    opt.text = index.data().toString();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view).center();
  }

  // Reads the shown order through tableModel(), which the header clicks sort, rather than through
  // the source list.
  static std::vector<std::string> shownColumn(TCustomMdiChild& w, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < w.tableModel().rowCount(); ++r)
      out.push_back(w.tableModel().index(r, column).data().toString().toStdString());
    return out;
  }

  static void clickHeader(TCustomMdiChild& w, int column) {
    QHeaderView* h = w.lvArquivos()->horizontalHeader();
    // Clicks the middle of the section, in header viewport coordinates.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }

  std::vector<std::string> v_Shown;
};

TEST_F(ListWindow, CheckBoxClicksShiftRangesAndSpaceMarkRowsAndTellTheStatus) {
  TCustomMdiChild w(sampleList(6));
  show(w);
  QSignalSpy status(&w, &TCustomMdiChild::statusTextChanged);
  QTableView* view = w.lvArquivos();
  QWidget* vp = view->viewport();
  auto marked = [&] {
    std::vector<int> rows;
    for (int r = 0; r < 6; ++r)
      if (w.tableModel().index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) rows.push_back(r);
    return rows;
  };

  // A click on row 1's box marks it and sets the anchor there; the status counts the marks against
  // the total.
  QTest::mouseClick(vp, Qt::LeftButton, {}, checkBox(view, 1));
  EXPECT_EQ(marked(), (std::vector<int>{1}));
  ASSERT_FALSE(status.isEmpty());
  EXPECT_EQ(status.last().at(0).toString(), "1 Arquivo Selecionado (Total de arquivos: 6)");
  // A Shift click from anchor 1 to row 4 marks the whole range.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, checkBox(view, 4));
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(status.last().at(0).toString(), "4 Arquivos Selecionados (Total de arquivos: 6)");
  // A click on the row beside its check box marks nothing.
  const QRect name = view->visualRect(w.tableModel().index(5, 1));
  QTest::mouseClick(vp, Qt::LeftButton, {}, name.center());
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4}));
  // Space toggles the focused row (the one just clicked).
  QTest::keyClick(view, Qt::Key_Space);
  // Space leaves the anchor where it was, so the Shift click below still ranges from row 4.
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5}));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4}));
  // Unmarking with Shift from the anchor (row 4) up to row 2.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, checkBox(view, 2));
  EXPECT_EQ(marked(), (std::vector<int>{1}));
  // p_SelecionarTodos marks or clears every row; with none marked, the status keeps only the total
  // in parentheses.
  w.p_SelecionarTodos(true);
  EXPECT_EQ(status.last().at(0).toString(), "6 Arquivos Selecionados (Total de arquivos: 6)");
  w.p_SelecionarTodos(false);
  EXPECT_EQ(status.last().at(0).toString(), " (Total de arquivos: 6)");
  EXPECT_EQ(w.tableModel().marks().v_QtdMarcados(), 0u);

  // The icon views mark through the same model.
  w.p_ModoExibirListView(0);
  QListView* icons = w.iconView();
  // qWait(0) lets the switched view lay out before its check box position is taken.
  QTest::qWait(0);
  // Nothing was marked before, so only row 3 ends up marked.
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, checkBox(icons, 3));
  EXPECT_EQ(marked(), (std::vector<int>{3}));
}

TEST_F(ListWindow, HeaderClicksSortUpDownAndUpAgainKeepingTheMarks) {
  // Sizes past 2^31 and 2^32 check that numbers are compared by value, not as text. The date
  // column holds an empty cell and a non-date cell.
  auto list = sampleList(0);
  list->setRows({{"b", "3000000000", "02/01/2024"}, {"A", "20", ""}, {"c", "100", "zz"}, {"B", "2147483648", "01/01/2024"}});
  TCustomMdiChild w(list);
  show(w);
  // Marks "b", source row 0, before any sort.
  QTest::mouseClick(w.lvArquivos()->viewport(), Qt::LeftButton, {}, checkBox(w.lvArquivos(), 0));  // "b"
  clickHeader(w, 0);  // any other column first: the cycle is shared by all lists
  using S = std::vector<std::string>;
  const struct {
    int column;
    S names;
  } clicks[] = {
      {1, {"A", "c", "B", "b"}},  // numbers by value, past 2 GiB
      {1, {"b", "B", "c", "A"}},
      {1, {"A", "c", "B", "b"}},
      {2, {"A", "c", "B", "b"}},  // empty, not a date, then by date
      {2, {"b", "B", "c", "A"}},
      {0, {"A", "b", "B", "c"}},  // texts without case, equal ones in list order
  };
  // Three clicks on column 1 sort up, down and up again, and column 2 then starts with up.
  for (const auto& c : clicks) {
    clickHeader(w, c.column);
    EXPECT_EQ(shownColumn(w, 0), c.names) << "column " << c.column;
  }
  // The mark went with its row.
  EXPECT_EQ(w.tableModel().index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(w.tableModel().marks().v_QtdMarcados(), 1u);
  EXPECT_EQ(w.tableModel().marks().v_UltimoChecado(), 0u);

  // Deleting rows keeps the order and the marks of the others and forgets
  // the anchor: a Shift click then marks one row.
  QTest::mouseClick(w.lvArquivos()->viewport(), Qt::LeftButton, {}, checkBox(w.lvArquivos(), 3));  // "c"
  // Removing source row 1 deletes "A"; the sort by column 0 stays in effect.
  list->removeRows(1, 1);  // "A"
  EXPECT_EQ(shownColumn(w, 0), (S{"b", "B", "c"}));
  EXPECT_EQ(w.tableModel().marks().v_UltimoChecado(), std::nullopt);
  EXPECT_EQ(w.statusText(), "2 Arquivos Selecionados (Total de arquivos: 3)");
  // With no anchor, the Shift click marks only "B", which becomes the anchor. The next Shift click
  // unmarks "c" and gives the range from "B" to "c" that state, leaving only "b" marked.
  QTest::mouseClick(w.lvArquivos()->viewport(), Qt::LeftButton, Qt::ShiftModifier, checkBox(w.lvArquivos(), 1));
  EXPECT_EQ(w.statusText(), "3 Arquivos Selecionados (Total de arquivos: 3)");
  QTest::mouseClick(w.lvArquivos()->viewport(), Qt::LeftButton, Qt::ShiftModifier, checkBox(w.lvArquivos(), 2));
  EXPECT_EQ(w.statusText(), "1 Arquivo Selecionado (Total de arquivos: 3)");
}

TEST_F(ListWindow, ViewStylesShowTheSameRows) {
  TCustomMdiChild w(sampleList(3));
  show(w);
  auto* stack = w.findChild<QStackedWidget*>();
  const struct {
    int mode;
    QWidget* shown;
    QListView::ViewMode viewMode;
    QListView::Flow flow;
  } modes[] = {{0, w.iconView(), QListView::IconMode, QListView::LeftToRight},
               {1, w.iconView(), QListView::ListMode, QListView::LeftToRight},
               {2, w.iconView(), QListView::ListMode, QListView::TopToBottom},
               {3, w.lvArquivos(), QListView::ListMode, QListView::TopToBottom}};
  for (const auto& m : modes) {
    w.p_ModoExibirListView(m.mode);
    EXPECT_EQ(w.viewMode(), m.mode);
    EXPECT_EQ(stack->currentWidget(), m.shown) << m.mode;
    if (m.shown == w.iconView()) {
      EXPECT_EQ(w.iconView()->viewMode(), m.viewMode) << m.mode;
      EXPECT_EQ(w.iconView()->flow(), m.flow) << m.mode;
      EXPECT_EQ(w.iconView()->model()->rowCount(), 3);
    }
  }
}

TEST_F(ListWindow, ExportWritesMarkedRowsAsTextOrPdfAndCopiesTheSameText) {
  auto list = sampleList(70);
  // A row holding the separator, quotes, a line break and non-ASCII text checks quoting and the
  // cp1252 encoding that Python reads back.
  list->appendRow({"estranho; \"nome\".txt", "5", "", "linha 1\r\nlinha 2", "ação"});
  ReportWindow w(list);
  w.setCsvSeparator(";");
  show(w);
  w.p_SelecionarTodos(true);
  QTest::keyClick(w.lvArquivos(), Qt::Key_Home);
  // 71 rows are all marked, then Home and Space unmark row 0, leaving 70.
  QTest::keyClick(w.lvArquivos(), Qt::Key_Space);  // row 0 unmarked: 70 rows
  test::TempFolder dir;

  ASSERT_TRUE(w.f_SalvaListaEmArquivo(dir.path("lista.csv")));
  const auto lines = test::readCsvWithPython(dir.path("lista.csv"), ';', "cp1252");
  // Two header lines come first, the column kinds led by the identifier and then the column
  // titles, followed by one line per marked row.
  ASSERT_EQ(lines.size(), 2u + 70u);
  EXPECT_EQ(lines[0].at(0), "LstTeste:Text");
  EXPECT_EQ(lines[0].at(1), "Number");
  EXPECT_EQ(lines[0].size(), c_QtdTiposColunas);
  EXPECT_EQ(lines[1], (std::vector<std::string>{"Nome", "Tamanho", "Data", "Assunto", "Situação"}));
  EXPECT_EQ(lines[2].at(0), "arq1.txt");
  EXPECT_EQ(lines.back(), (std::vector<std::string>{"estranho; \"nome\".txt", "5", "", "linha 1\r\nlinha 2", "ação"}));

  w.f_CopiaListViewClipBoard();
  // The clipboard holds exportText for the identifier, the same text as the file.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), w.exportText("LstTeste"));
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("LstTeste:Text;Number;Date;Text;"));

  // The PDF: 70 rows of Helvetica 9 (h = 11, 65 rows a page) on a portrait page.
  QFont font = w.lvArquivos()->font();
  font.setPointSize(9);
  w.lvArquivos()->setFont(font);
  ASSERT_TRUE(w.f_SalvaListaEmArquivo(dir.path("lista.PDF")));
  const std::string info = test::commandOutput("pdfinfo '" + dir.path("lista.PDF") + "'");
  // 70 rows at 65 rows a page give two pages.
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       596 x 843 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Keywords:        Lista\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Subject:         Relatório de Teste\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Velmarion Cliente"), std::string::npos) << info;
  EXPECT_NE(info.find("Orv Sistemas Zare"), std::string::npos) << info;
  const std::string text = test::commandOutput("pdftotext -layout '" + dir.path("lista.PDF") + "' -");
  EXPECT_NE(text.find("Velmarion Relatório de Teste - "), std::string::npos) << text;
  EXPECT_NE(text.find("Pág.1"), std::string::npos);
  EXPECT_NE(text.find("Pág.2"), std::string::npos);
  EXPECT_NE(text.find("Situação"), std::string::npos);
  EXPECT_NE(text.find("arq1.txt"), std::string::npos);
  // Row 0 was unmarked, so it is absent from the PDF.
  EXPECT_EQ(text.find("arq0.txt"), std::string::npos);
  EXPECT_NE(text.find("70 itens - Período: janeiro"), std::string::npos) << text;

  // Wide columns turn the page; one row says "item".
  w.p_SelecionarTodos(false);
  // After clearing, Space marks the focused row 0 alone.
  QTest::keyClick(w.lvArquivos(), Qt::Key_Space);
  // Five columns of 200 are wider than a portrait page, so the page is landscape (843 x 596).
  for (int c = 0; c < 5; ++c) w.lvArquivos()->setColumnWidth(c, 200);
  ASSERT_TRUE(w.f_SalvaListaEmArquivo(dir.path("larga.pdf")));
  EXPECT_NE(test::commandOutput("pdfinfo '" + dir.path("larga.pdf") + "'").find("Page size:       843 x 596 pts"),
            std::string::npos);
  EXPECT_NE(test::commandOutput("pdftotext '" + dir.path("larga.pdf") + "' -").find("1 item - Período"), std::string::npos);
  // No export showed a message.
  EXPECT_TRUE(v_Shown.empty());
}

TEST_F(ListWindow, ExportDialogAsksForACsvOrPdfFileAndAddsPdf) {
  ReportWindow w(sampleList(3));
  show(w);
  w.p_SelecionarTodos(true);
  test::TempFolder dir;
  QString title, suffix;
  QStringList filters;
  // The file dialog is modal, so the checks run from a zero timer once its event loop runs; accept
  // closes the dialog and lets trigger return.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    // "saida" has no suffix, so the default pdf suffix is added.
    dialog->selectFile(QString::fromStdString(dir.path("saida")));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  w.exportAction()->trigger();
  EXPECT_EQ(title, "Exportar lista como");
  EXPECT_EQ(filters, (QStringList{"Planilha CSV (*.csv)", "Arquivo PDF (*.pdf)"}));
  EXPECT_EQ(suffix, "pdf");
  EXPECT_NE(test::commandOutput("pdfinfo '" + dir.path("saida.pdf") + "'").find("Keywords:        Lista"), std::string::npos);
}

TEST_F(ListWindow, PrintingRefusesAnEmptyListOrNoPrinterAndPrintsLandscapeReports) {
  {
    TCustomMdiChild empty(sampleList(0));
    // An empty list is refused with a message before any printer is involved.
    empty.printAction()->trigger();
    EXPECT_EQ(v_Shown, (std::vector<std::string>{"Não é possível imprimir lista vazia!"}));
  }
  ReportWindow w(sampleList(4));
  show(w);
  // The no-printer message is checked only where no printer is installed; it is the second message
  // recorded.
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    w.printAction()->trigger();
    ASSERT_EQ(v_Shown.size(), 2u);
    EXPECT_EQ(v_Shown[1], "Esta operação não é possível: não há impressora instalada em seu sistema.");
  }
  // The printed report itself, on a printer writing a PDF file.
  test::TempFolder dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.path("impressa.pdf")));
  // p_ImprimeListaEm turns the printer to landscape and sets the page range from 1 to 999999.
  w.p_ImprimeListaEm(printer);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(printer.fromPage(), 1);
  EXPECT_EQ(printer.toPage(), 999999);
  const std::string info = test::commandOutput("pdfinfo '" + dir.path("impressa.pdf") + "'");
  EXPECT_NE(info.find("Title:           Relatório de Teste"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  const std::string text = test::commandOutput("pdftotext -layout '" + dir.path("impressa.pdf") + "' -");
  EXPECT_NE(text.find("Velmarion Relatório de Teste - "), std::string::npos) << text;
  EXPECT_NE(text.find("Pág.1"), std::string::npos) << text;
  for (const char* row : {"arq0.txt", "arq3.txt", "4 itens - Período: janeiro"})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
}

TEST_F(ListWindow, ClosingFreesTheWindow) {
  QPointer<TCustomMdiChild> w = new TCustomMdiChild(sampleList(2));
  w->show();
  w->close();
  // Deferred deletes are delivered here; the QPointer turning null shows that closing scheduled
  // the window's deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

}  // namespace
}  // namespace velmar
