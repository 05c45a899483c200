#pragma once
// The base of every list window (TCustomMdiChild), meant to sit in a
// QMdiSubWindow of the main window: one list with a check box per row, shown
// as details (view style 3) or as large icons, small icons or a list (0-2)
// over the same rows; header clicks sort by the shared three-click cycle;
// clicks on the check boxes mark (Shift marks the range from the last one),
// Space toggles the focused row. It exports the marked rows to a text or PDF
// file, copies them to the clipboard and prints the list. The rules live in
// the core (ListMarks, SortCycle, listExportText, layListReport); this is
// their view.

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "mailboxes/list_model.h"
#include "mailboxes/list_report.h"

class QAction;
class QListView;
class QPrinter;
class QStackedWidget;
class QTableView;

namespace velmar {

class ListTableModel;

class TCustomMdiChild : public QWidget {
  Q_OBJECT

 public:
  explicit TCustomMdiChild(std::shared_ptr<ListModel> list, QWidget* parent = nullptr);
  ~TCustomMdiChild() override;

  // The report title (base "Lista"), the query parameters printed after the
  // row count (base empty) and the identifier written in exports (base empty).
  virtual std::string f_NomeRelatListaArq() const;
  virtual std::string f_ParamConsult() const;
  virtual std::string f_VelmarIdLog() const;

  ListTableModel& tableModel() const { return *v_Model; }
  QTableView* lvArquivos() const { return v_Table; }
  // The view of styles 0-2.
  QListView* iconView() const { return v_Icons; }
  // 0 large icons, 1 small icons, 2 list, 3 details.
  void p_ModoExibirListView(int v_Modo);
  int viewMode() const { return v_Mode; }

  void p_SelecionarTodos(bool v_Marcar);
  // The status text of panel 3 for the current marks.
  QString statusText() const;

  // The configured CSV separator (v_Sepcsv; its first character is used).
  void setCsvSeparator(const std::string& sepcsv) { v_Sepcsv = sepcsv; }
  // The exported text of the marked rows.
  std::string exportText(const std::string& v_Identificador) const;
  // Writes the marked rows to `v_NomeArq`: a PDF report when the name ends
  // in ".pdf", else the exported text in Windows-1252. False on failure
  // (the message is shown).
  bool f_SalvaListaEmArquivo(const std::filesystem::path& v_NomeArq);
  // Puts the exported text on the clipboard.
  void f_CopiaListViewClipBoard(const std::string& v_Identificador);
  void f_CopiaListViewClipBoard() { f_CopiaListViewClipBoard(f_VelmarIdLog()); }

  // "Exportar lista...": asks for the file, then f_SalvaListaEmArquivo.
  void p_ExportarLista();
  // "Imprimir lista...": the list on the default printer, landscape, pages 1
  // to 999999 (messages for an empty list and for no printer).
  void p_ImprimeLista();
  // The report of every row, as shown, on `printer`.
  void p_ImprimeListaEm(QPrinter& printer);

  // The report of `rows` (model rows) with the shown column widths.
  ListReport report(const std::vector<std::size_t>& rows) const;

  QAction* exportAction() const { return v_Export; }
  QAction* printAction() const { return v_Print; }
  QAction* copyAction() const { return v_Copy; }

 signals:
  // p_AtualizaStatusSelecao: the text for the main window's status panel 3.
  void statusTextChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Column widths from the captions and the first rows.
  void fitColumns();

 private:
  void headerClicked(int column);

  std::shared_ptr<ListModel> v_List;
  ListTableModel* v_Model = nullptr;
  QStackedWidget* v_Stack = nullptr;
  QTableView* v_Table = nullptr;
  QListView* v_Icons = nullptr;
  QAction* v_Export = nullptr;
  QAction* v_Print = nullptr;
  QAction* v_Copy = nullptr;
  int v_Mode = 3;
  std::string v_Sepcsv;
};

}  // namespace velmar
