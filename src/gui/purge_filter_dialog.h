#pragma once
// The purge filter dialog TfrFiltrosExpurgo ("Filtros para arquivos em
// expurgo"): how, when and by whom the files in purge were removed. It
// edits a copy of the inbox's purge values; the inbox takes values() back
// only after OK. The enabling and the date rewrite are the core's
// (purge_filter_values.h).

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "mailboxes/purge_filter_values.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace velmar {

class TfrFiltrosExpurgo : public QDialog {
  Q_OBJECT

 public:
  // `pickUser`: the inbox's user chooser (users only); none hides nothing,
  // the button then does nothing.
  TfrFiltrosExpurgo(const PurgeFilterValues& values,
                    std::function<std::optional<std::string>(bool usersOnly)> pickUser, QWidget* parent = nullptr);

  // The controls as values (what OK copies back).
  PurgeFilterValues values() const;

  QComboBox* cbFlagDataExclusao() const { return v_Flag; }
  QLineEdit* dtpDataExclusao() const { return v_Date; }
  QTimeEdit* dtpHoraExclusao() const { return v_Time; }
  QCheckBox* ckHoraExclusao() const { return v_UseTime; }
  QLineEdit* dtpDataExclusaoFinal() const { return v_EndDate; }
  QLabel* lbDataFinal() const { return v_EndLabel; }
  QTimeEdit* dtpHoraExclusaoFinal() const { return v_EndTime; }
  QComboBox* cbTipoExclusao() const { return v_Kind; }
  QLineEdit* edOrigemExclusao() const { return v_Origin; }
  QPushButton* btOrigemExclusao() const { return v_Pick; }
  QPushButton* btOk() const { return v_Ok; }
  QPushButton* btCancelar() const { return v_Cancel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyEnabling();

  std::function<std::optional<std::string>(bool)> v_PickUser;
  PurgeFilterValues v_Initial;
  QComboBox* v_Flag = nullptr;
  QLineEdit* v_Date = nullptr;
  QTimeEdit* v_Time = nullptr;
  QCheckBox* v_UseTime = nullptr;
  QLabel* v_EndLabel = nullptr;
  QLineEdit* v_EndDate = nullptr;
  QTimeEdit* v_EndTime = nullptr;
  QComboBox* v_Kind = nullptr;
  QLineEdit* v_Origin = nullptr;
  QPushButton* v_Pick = nullptr;
  QPushButton* v_Ok = nullptr;
  QPushButton* v_Cancel = nullptr;
};

}  // namespace velmar
