#pragma once
// The properties of an outbox row (TfrAltInfoTx, "Edição das Propriedades"):
// the file name (read-only), subject, addressees (upper case; editable only
// when the user may choose them), the folder to suggest to the recipient
// and whether receiving there is optional or mandatory. OK is refused, with
// its message, while the addressee or the subject is blank; the rules are
// propertiesError and applyProperties of the outbox's core.
//
// The inbox reuses it for forwarding (askForward): caption "Encaminhar
// arquivo", the name and subject shown, the subject not editable, no folder
// group, and OK refused only while no destination is typed.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "mailboxes/inbox_actions.h"
#include "mailboxes/outbox_rules.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmar {

class TfrAltInfoTx : public QDialog {
  Q_OBJECT

 public:
  // `picker`: the addressee picker (f_UsrConsulta), given the current text;
  // none hides its button.
  using Picker = std::function<std::optional<std::string>(const std::string& current)>;
  TfrAltInfoTx(const OutboxProperties& properties, bool addresseesEditable, Picker picker,
               QWidget* parent = nullptr);

  // The forwarding form over `dialog`: the destinations typed, or nothing
  // for Cancel.
  static std::optional<std::string> askForward(const ForwardDialog& dialog, Picker picker, QWidget* parent = nullptr);
  // Turns this dialog into the forwarding form.
  void setForwarding(const std::string& caption);

  OutboxProperties properties() const;

  QLineEdit* edNome() const { return v_Name; }
  QLineEdit* edAssunto() const { return v_Subject; }
  QLineEdit* edDestino() const { return v_Addressees; }
  QLineEdit* edDirDnload() const { return v_Folder; }
  QCheckBox* ckSugerirDir() const { return v_Suggest; }
  QRadioButton* rbObrigatorio() const { return v_Mandatory; }
  QPushButton* btOk() const { return v_Ok; }
  QWidget* folderGroup() const { return v_FolderBox; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void folderToggled();

  QLineEdit* v_Name;
  QLineEdit* v_Subject;
  QLineEdit* v_Addressees;
  QLineEdit* v_Folder;
  QCheckBox* v_Suggest;
  QRadioButton* v_Optional;
  QRadioButton* v_Mandatory;
  QPushButton* v_Ok;
  QWidget* v_FolderBox;
  Picker v_Picker;
  bool v_Forwarding = false;
};

}  // namespace velmar
