#pragma once
// The package-contents dialog TfrConteudoPacote: the files inside a package
// ("Conteúdo"), one row per file with seven columns, the number of files in
// the status line, and sorting by a click on a column header (a second
// click on the same header reverses). Filled from the entry list the inbox
// received, from lines in memory, or from a package file read directly.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "mailboxes/package_contents.h"

class QLabel;
class QStandardItemModel;
class QTreeView;

namespace velmar {

class ModalScope;

class TfrConteudoPacote : public QDialog {
  Q_OBJECT

 public:
  explicit TfrConteudoPacote(QWidget* parent = nullptr);
  ~TfrConteudoPacote() override;

  // "Arquivos contidos no pacote - <name>"; an empty name leaves the plain caption.
  void setPackageName(const QString& name);
  // From an entry list file.
  void p_PreencheListView(const std::string& v_NomeArqConteudoPacote);
  // From lines already in memory.
  void p_PreencheListView(const std::vector<std::string>& v_Lista);
  // From the package file itself, deciphered with `key`; false with the
  // error text ("<text>, Pos:<n>") when it cannot be read (the list is then empty).
  bool p_PreencheDoPacote(const std::string& packageFile, const std::string& key, std::string& error);

  QTreeView* lvConteudo() const { return v_List; }
  QLabel* statusLine() const { return v_Status; }
  const PackageContentsModel& model() const { return v_Model; }

  // Sorts by `column`: ascending, or descending when it is the column
  // sorted last and that sort was ascending.
  void sortByHeader(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void fill(std::vector<PackageContentsRow> rows);
  void showRows(const std::vector<std::size_t>& order);

  PackageContentsModel v_Model;
  QStandardItemModel* v_Items = nullptr;
  QTreeView* v_List = nullptr;
  QLabel* v_Status = nullptr;
  int v_SortColumn = -1;
  bool v_Descending = false;
  std::unique_ptr<ModalScope> v_Modal;
};

}  // namespace velmar
