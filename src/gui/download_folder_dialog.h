#pragma once
// The reception folder dialog TfrDirDnload ("Velmarion - Recepção de
// Arquivo"): asked during a reception when the sender suggested or
// demanded a folder. A demanded folder is read-only and has no browse
// button. OK needs an existing or creatable folder; Cancel cancels the
// transfer (the engine's folder question answers nothing).

#include <QDialog>

#include <optional>
#include <string>

#include "session/transfer_services.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmar {

class TfrDirDnload : public QDialog {
  Q_OBJECT

 public:
  explicit TfrDirDnload(const t_DialogoPastaRecepcao& question, QWidget* parent = nullptr);

  // The folder chosen (trimmed), after OK.
  std::string folder() const;
  // The engine's question shown modally: the folder on OK, none on Cancel.
  static std::optional<std::string> ask(const t_DialogoPastaRecepcao& question, QWidget* parent);

  QLabel* lbPasta() const { return v_Label; }
  QLabel* lbNome() const { return v_Name; }
  QLineEdit* edDiretorio() const { return v_Folder; }
  QPushButton* btProcurar() const { return v_Browse; }
  QPushButton* btOk() const { return v_Ok; }
  QPushButton* btCancelar() const { return v_Cancel; }

 private:
  void okClicked();

  QLabel* v_Label = nullptr;
  QLabel* v_Name = nullptr;
  QLineEdit* v_Folder = nullptr;
  QPushButton* v_Browse = nullptr;
  QPushButton* v_Ok = nullptr;
  QPushButton* v_Cancel = nullptr;
};

}  // namespace velmar
