#pragma once
// The purge filter dialog TfrFiltrosExpurgo ("Filtros para arquivos em
// expurgo"): how, when and by whom the files in purge were removed. It
// shows a PurgeFilterDialogState (purge_filter.h) loaded with the inbox's
// values; every control's change goes to the state, whose enabling the
// inputs show (silver when disabled); OK copies the state back into the
// inbox's values (copyTo), Cancel leaves them.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "mailboxes/purge_filter.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace velmar {

class TfrFiltrosExpurgo : public QDialog {
  Q_OBJECT

 public:
  // `pickUser`: the inbox's user chooser (argument: users only); unset, the
  // picker button does nothing.
  TfrFiltrosExpurgo(const PurgeFilterValues& values,
                    std::function<std::optional<std::string>(bool usersOnly)> pickUser, QWidget* parent = nullptr);

  const PurgeFilterDialogState& state() const { return v_State; }
  // OK: the dialog's values into the inbox's.
  void copyTo(PurgeFilterValues& inbox) const { v_State.copyTo(inbox); }

  QComboBox* cbFlagDataExclusao() const { return v_Flag; }
  QDateEdit* dtpDataExclusao() const { return v_Date; }
  QTimeEdit* dtpHoraExclusao() const { return v_Time; }
  QCheckBox* ckHoraExclusao() const { return v_UseTime; }
  QDateEdit* dtpDataExclusaoFinal() const { return v_EndDate; }
  QLabel* lbDataFinal() const { return v_EndLabel; }
  QTimeEdit* dtpHoraExclusaoFinal() const { return v_EndTime; }
  QComboBox* cbTipoExclusao() const { return v_Kind; }
  QLineEdit* edOrigemExclusao() const { return v_Origin; }
  QPushButton* btOrigemExclusao() const { return v_Pick; }
  QPushButton* btOk() const { return v_Ok; }
  QPushButton* btCancelar() const { return v_Cancel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyEnabling();
  void dateLeft(QDateEdit* field);

  std::function<std::optional<std::string>(bool)> v_PickUser;
  PurgeFilterDialogState v_State;
  QComboBox* v_Flag = nullptr;
  QDateEdit* v_Date = nullptr;
  QTimeEdit* v_Time = nullptr;
  QCheckBox* v_UseTime = nullptr;
  QLabel* v_EndLabel = nullptr;
  QDateEdit* v_EndDate = nullptr;
  QTimeEdit* v_EndTime = nullptr;
  QComboBox* v_Kind = nullptr;
  QLineEdit* v_Origin = nullptr;
  QPushButton* v_Pick = nullptr;
  QPushButton* v_Ok = nullptr;
  QPushButton* v_Cancel = nullptr;
};

}  // namespace velmar
