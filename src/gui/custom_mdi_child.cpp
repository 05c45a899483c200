/*
 * The base list window: a table view and a list view share one ListTableModel and one selection
 * model inside a stacked widget, so switching the view style never loses the marks or the
 * selection. Check-box clicks go through CheckDelegate and Space through the event filter to the
 * model's marking rules; header clicks step the sort cycle returned by sharedSortCycle() and
 * resort the model. Export, clipboard and PDF take the marked rows in the model's order, while
 * printing takes every row in that order. report() joins the list's columns, the table's shown
 * widths and the subclass hooks, and layListReport draws it on a PainterCanvas over the printer.
 */
#include "gui/custom_mdi_child.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <fstream>

#include "common/date_time.h"
#include "common/message_box.h"
#include "common/windows1252.h"
#include "gui/list_pdf.h"
#include "gui/list_table_model.h"
#include "mailboxes/list_export.h"

namespace velmar {

namespace {

// A click on a check box marks through the list's rules (Shift: the range
// from the last clicked row) instead of flipping one box.
class CheckDelegate : public QStyledItemDelegate {
 public:
  CheckDelegate(ListTableModel* model, QObject* parent) : QStyledItemDelegate(parent), v_Model(model) {}

  // Only the release of a left click inside the check indicator reaches clickCheck; the press and
  // double-click there are swallowed so the default delegate never flips the box itself, and one
  // click marks once.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const QEvent::Type type = event->type();
    // Key presses return false so Space is left to the window's event filter instead of the
    // default check toggle.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
      return type == QEvent::KeyPress ? false : QStyledItemDelegate::editorEvent(event, model, option, index);
    // Cells without a check box stay with the view, so ordinary clicks still select rows.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The indicator is located with the same style and option used to paint it, so the hit test
    // matches what is drawn.
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !check.contains(mouse->position().toPoint())) return false;
    if (type == QEvent::MouseButtonRelease) v_Model->clickCheck(index.row(), mouse->modifiers() & Qt::ShiftModifier);
    return true;
  }

 private:
  ListTableModel* v_Model;
};

// The report on a printer page.
class PainterCanvas : public ReportCanvas {
 public:
  // Holds references only; it is built inside p_ImprimeListaEm and must not outlive that painter
  // and printer.
  PainterCanvas(QPainter& painter, QPrinter& printer) : v_Painter(painter), v_Printer(printer) {}
  void newPage() override { v_Printer.newPage(); }
  void text(int x, int y, int width, ReportAlignment alignment, const std::string& text) override {
    const QString t = QString::fromStdString(text);
    const QFontMetrics m = v_Painter.fontMetrics();
    // With no width the text is drawn unclipped with its baseline at y plus the ascent, so y is
    // the line's top as in the boxed case below.
    if (width <= 0) {
      v_Painter.drawText(QPoint(x, y + m.ascent()), t);
      return;
    }
    const Qt::Alignment a = alignment == ReportAlignment::Right   ? Qt::AlignRight
                            : alignment == ReportAlignment::Centre ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
    // A box one line tall, aligned to its top, keeps boxed and unboxed text on the same baseline.
    v_Painter.drawText(QRect(x, y, width, m.height()), static_cast<int>(a | Qt::AlignTop | Qt::TextSingleLine), t);
  }
  void line(int x1, int y1, int x2, int y2) override { v_Painter.drawLine(x1, y1, x2, y2); }
  // Widths are measured with the painter's current font, so the layout uses the printing font's
  // metrics rather than the screen's.
  int textWidth(std::string_view text) const override {
    return v_Painter.fontMetrics().horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

 private:
  QPainter& v_Painter;
  QPrinter& v_Printer;
};

// A pixel-sized font is converted at 96 pixels per inch, so 12 px gives 9 pt; with neither size
// set it falls back to 9.
int pointSize(const QFont& font) {
  if (font.pointSize() > 0) return font.pointSize();
  return font.pixelSize() > 0 ? font.pixelSize() * 72 / 96 : 9;
}

}  // namespace

TCustomMdiChild::TCustomMdiChild(std::shared_ptr<ListModel> list, QWidget* parent)
    : QWidget(parent), v_List(std::move(list)) {
  // The window deletes itself when closed.
  setAttribute(Qt::WA_DeleteOnClose);
  v_Model = new ListTableModel(v_List, this);

  v_Table = new QTableView;
  v_Table->setObjectName("lvArquivos");
  v_Table->setModel(v_Model);
  v_Table->setItemDelegate(new CheckDelegate(v_Model, v_Table));
  v_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  v_Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v_Table->setShowGrid(false);
  v_Table->setWordWrap(false);
  v_Table->verticalHeader()->hide();
  // Fixed rows one font height plus 4 pixels tall.
  v_Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  v_Table->verticalHeader()->setDefaultSectionSize(v_Table->fontMetrics().height() + 4);
  QHeaderView* header = v_Table->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setDefaultSectionSize(110);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setTextElideMode(Qt::ElideRight);
  // The sort indicator stays hidden until the first header click in headerClicked.
  header->setSortIndicatorShown(false);
  fitColumns();
  // Every model reset refits the columns to the new rows.
  connect(v_Model, &QAbstractItemModel::modelReset, this, &TCustomMdiChild::fitColumns);
  connect(header, &QHeaderView::sectionClicked, this, &TCustomMdiChild::headerClicked);

  v_Icons = new QListView;
  v_Icons->setObjectName("lvArquivosIcones");
  v_Icons->setModel(v_Model);
  // Sharing the table's selection model keeps the same selection when p_ModoExibirListView
  // switches views.
  v_Icons->setSelectionModel(v_Table->selectionModel());
  v_Icons->setItemDelegate(new CheckDelegate(v_Model, v_Icons));
  v_Icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v_Icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v_Icons->setUniformItemSizes(true);
  v_Icons->setLayoutMode(QListView::Batched);
  v_Icons->setResizeMode(QListView::Adjust);
  v_Icons->setWrapping(true);

  // Both views are filtered so Space toggles the focused row whichever one is showing.
  v_Table->installEventFilter(this);
  v_Icons->installEventFilter(this);

  v_Stack = new QStackedWidget;
  v_Stack->addWidget(v_Table);
  v_Stack->addWidget(v_Icons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(v_Stack);

  v_Export = new QAction("Exportar lista...", this);
  v_Print = new QAction("Imprimir lista...", this);
  v_Copy = new QAction("Copiar informações para área de transferência", this);
  connect(v_Export, &QAction::triggered, this, &TCustomMdiChild::p_ExportarLista);
  connect(v_Print, &QAction::triggered, this, &TCustomMdiChild::p_ImprimeLista);
  connect(v_Copy, &QAction::triggered, this, [this] { f_CopiaListViewClipBoard(); });
  for (QAction* a : {v_Export, v_Print, v_Copy}) addAction(a);
  // The three actions added to the widget form its right-click menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(v_Model, &ListTableModel::marksChanged, this, [this] { emit statusTextChanged(statusText()); });
}

TCustomMdiChild::~TCustomMdiChild() = default;

std::string TCustomMdiChild::f_NomeRelatListaArq() const { return "Lista"; }
std::string TCustomMdiChild::f_ParamConsult() const { return {}; }
std::string TCustomMdiChild::f_VelmarIdLog() const { return {}; }

// Values outside 0-3 are ignored and leave v_Mode unchanged. Style 0 shows icon mode with large
// icons; 1 and 2 show list mode with small icons, 1 flowing left to right and 2 top to bottom,
// both wrapping.
void TCustomMdiChild::p_ModoExibirListView(int v_Modo) {
  if (v_Modo < 0 || v_Modo > 3) return;
  v_Mode = v_Modo;
  if (v_Modo == 3) {
    v_Stack->setCurrentWidget(v_Table);
    return;
  }
  const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
  const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
  v_Icons->setViewMode(v_Modo == 0 ? QListView::IconMode : QListView::ListMode);
  v_Icons->setIconSize(QSize(v_Modo == 0 ? large : small, v_Modo == 0 ? large : small));
  v_Icons->setFlow(v_Modo == 2 ? QListView::TopToBottom : QListView::LeftToRight);
  v_Icons->setMovement(QListView::Static);
  v_Icons->setWrapping(true);
  v_Stack->setCurrentWidget(v_Icons);
}

void TCustomMdiChild::p_SelecionarTodos(bool v_Marcar) { v_Model->p_SelecionarTodos(v_Marcar); }

QString TCustomMdiChild::statusText() const { return QString::fromStdString(v_Model->marks().statusText()); }

void TCustomMdiChild::fitColumns() {
  // Wide enough for the caption and the first rows, never wider than
  // kMaxColumnWidth: a long list is not measured row by row.
  constexpr int kRowsMeasured = 100;
  constexpr int kMaxColumnWidth = 320;
  const QFontMetrics rows = v_Table->fontMetrics();
  const QFontMetrics captions(v_Table->horizontalHeader()->font());
  // Example: a caption 60 px wide gives 84; a cell 200 px wide raises it to 216; in column 0 with
  // a 16 px font height 44 more gives 260, below the 320 limit.
  const int measured = std::min(v_Model->rowCount(), kRowsMeasured);
  for (int c = 0; c < v_Model->columnCount(); ++c) {
    int width = captions.horizontalAdvance(v_Model->headerData(c, Qt::Horizontal).toString()) + 24;
    for (int r = 0; r < measured; ++r)
      width = std::max(width, rows.horizontalAdvance(v_Model->index(r, c).data().toString()) + 16);
    // The first column also holds the check box and the icon.
    if (c == 0) width += 2 * rows.height() + 12;
    v_Table->setColumnWidth(c, std::min(width, kMaxColumnWidth));
  }
}

void TCustomMdiChild::headerClicked(int column) {
  // click() returns whether this click sorts descending; the header indicator then mirrors the
  // model's direction.
  const bool descending = sharedSortCycle().click(static_cast<std::size_t>(column));
  v_Model->sortBy(column, descending);
  v_Table->horizontalHeader()->setSortIndicatorShown(true);
  v_Table->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool TCustomMdiChild::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == v_Table || watched == v_Icons) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    // The key is consumed even with no current row, so the view never handles Space itself.
    const QModelIndex current = static_cast<QAbstractItemView*>(watched)->currentIndex();
    if (current.isValid()) v_Model->toggle(current.row());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

std::string TCustomMdiChild::exportText(const std::string& v_Identificador) const {
  // Marked rows come in the model's current order, joined with the separator exportSeparator
  // derives from v_Sepcsv.
  return listExportText(*v_List, v_Model->marks().markedRows(v_Model->order()), v_Identificador,
                        exportSeparator(v_Sepcsv));
}

ListReport TCustomMdiChild::report(const std::vector<std::size_t>& rows) const {
  ListReport r;
  for (std::size_t c = 0; c < v_List->columnCount(); ++c) {
    const ListColumn& column = v_List->columns()[c];
    const int col = static_cast<int>(c);
    // A hidden table column gets width 0; integer columns are right-aligned.
    r.columns.push_back({column.title, v_Table->isColumnHidden(col) ? 0 : v_Table->columnWidth(col),
                         column.kind == ColumnKind::Integer ? ReportAlignment::Right : ReportAlignment::Left});
  }
  r.rowCount = rows.size();
  // The lambda keeps the list alive through the shared pointer and its own copy of rows; at()
  // throws for a row past rows.size().
  r.cell = [list = v_List, rows](std::size_t row, std::size_t column) -> std::optional<std::string> {
    return list->cellText(rows.at(row), column);
  };
  r.title = f_NomeRelatListaArq();
  r.closingText = f_ParamConsult();
  // If the current time cannot be decoded the report gets a default CivilTime.
  r.now = decodeDateTime(nowDateTime()).value_or(CivilTime{});
  return r;
}

bool TCustomMdiChild::f_SalvaListaEmArquivo(const std::filesystem::path& v_NomeArq) {
  std::string extension = v_NomeArq.extension().string();
  // The extension is lowercased so "LISTA.PDF" also writes a PDF; any other or no extension writes
  // the text export.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string error;
  bool ok = false;
  if (extension == ".pdf") {
    ok = f_GravaListaPdf(report(v_Model->marks().markedRows(v_Model->order())), pointSize(v_Table->font()), v_NomeArq,
                         &error);
  } else {
    const std::string bytes = toWindows1252(exportText(f_VelmarIdLog()));
    std::ofstream out(v_NomeArq, std::ios::binary | std::ios::trunc);
    // Success needs both the write and the flush to succeed; the file is truncated first.
    ok = out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
    if (!ok) error = "não foi possível gravar";
  }
  if (!ok) p_Aviso("Erro ao exportar lista para " + v_NomeArq.string() + ": " + error, true);
  return ok;
}

void TCustomMdiChild::f_CopiaListViewClipBoard(const std::string& v_Identificador) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(exportText(v_Identificador)));
}

void TCustomMdiChild::p_ExportarLista() {
  QFileDialog dialog(this, "Exportar lista como");
  dialog.setObjectName("dlgExportarLista");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"Planilha CSV (*.csv)", "Arquivo PDF (*.pdf)"});
  // A name typed without a suffix gets ".pdf" and is therefore written as a PDF.
  dialog.setDefaultSuffix("pdf");
  // A cancelled dialog returns silently.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  f_SalvaListaEmArquivo(dialog.selectedFiles().first().toStdString());
}

void TCustomMdiChild::p_ImprimeLista() {
  // Only the model's row count is checked; marks don't matter since printing covers every row.
  if (v_Model->rowCount() == 0) {
    p_Aviso("Não é possível imprimir lista vazia!");
    return;
  }
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    p_Aviso("Esta operação não é possível: não há impressora instalada em seu sistema.");
    return;
  }
  // Without a default printer the first installed printer is used.
  QPrinter printer(QPrinterInfo::defaultPrinter().isNull() ? QPrinterInfo::availablePrinters().first()
                                                            : QPrinterInfo::defaultPrinter(),
                   QPrinter::HighResolution);
  p_ImprimeListaEm(printer);
}

void TCustomMdiChild::p_ImprimeListaEm(QPrinter& printer) {
  // All rows in the model's current order, not only the marked ones.
  const ListReport r = report(v_Model->order());
  printer.setDocName(QString::fromStdString(r.title));
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setFromTo(r.fromPage, r.toPage);
  QPainter painter(&printer);
  // The table's font sets both the drawn text and the fontHeight reported to layListReport, so the
  // two agree.
  painter.setFont(v_Table->font());
  PainterCanvas canvas(painter, printer);
  ReportDevice device;
  device.kind = ReportDevice::Kind::Printer;
  device.pageWidth = printer.width(), device.pageHeight = printer.height();
  device.fontHeight = painter.fontMetrics().height();
  device.devicePpi = printer.resolution();
  // The screen resolution of the measured column widths is passed alongside the printer's.
  device.listPpi = v_Table->logicalDpiX();
  // The painter ends when it leaves scope here, which finishes the print job.
  layListReport(r, device, canvas);
}

}  // namespace velmar
