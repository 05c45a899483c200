#pragma once
// The logon dialog (TfrmIDENTIFICACAO) and the password dialog
// (TfrmALTERASENHA): thin windows over TDialogoLogon and
// TfrCliente::f_AlteraSenha, run as the session controller's commands (the
// busy rule holds). While an exchange runs the OK button is disabled and
// "Cancelar" cancels it (the engine's cancel control); otherwise "Cancelar"
// closes the dialog. Messages go through the engine's presenter.
//
//   showLogonDialog(controller, automatic);        // p_MostraIdentificacao
//   PasswordDialog dlg(controller, user, password, context); dlg.exec();

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "gui/stop_button.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace velmar {

class SessionController;
class TDialogoLogon;

inline const QString kLogonCaption = QStringLiteral("Identificação do Usuário");

class PasswordDialog : public QDialog {
  Q_OBJECT

 public:
  PasswordDialog(SessionController& controller, const std::string& user, const std::string& password,
                 const std::string& context, QWidget* parent = nullptr);
  ~PasswordDialog() override;

  // Holds the modal-dialog flag and the top window while open.
  int exec() override;

  std::string user() const;
  std::string newPassword() const;
  std::string context() const;

  QLineEdit* userField() const { return v_User; }
  QLineEdit* currentPasswordField() const { return v_Current; }
  QLineEdit* newPasswordField() const { return v_New; }
  QLineEdit* confirmationField() const { return v_Confirmation; }
  QLineEdit* contextField() const { return v_Context; }
  QPushButton* okButton() const { return v_Ok; }
  QPushButton* cancelButton() const { return v_Cancel; }

 protected:
  void reject() override;

 private:
  void confirm();

  SessionController& v_Controller;
  QLineEdit* v_User;
  QLineEdit* v_Current;
  QLineEdit* v_New;
  QLineEdit* v_Confirmation;
  QLineEdit* v_Context;
  QPushButton* v_Ok;
  QPushButton* v_Cancel;
  std::unique_ptr<StopButton> v_Stop;
  bool v_Exchanging = false;
};

class LogonDialog : public QDialog {
  Q_OBJECT

 public:
  // Fills the fields from the configuration; opened() is false (after a
  // beep) when a transaction runs, and then the dialog must not be shown.
  LogonDialog(SessionController& controller, bool automatic, const QString& caption = kLogonCaption,
              QWidget* parent = nullptr);
  ~LogonDialog() override;

  bool opened() const { return v_Opened; }
  // Shows the dialog modally: the identification that needs no typing is
  // tried at once, and the dialog closes with OK when it logs on. Rejected
  // at once when not opened.
  int exec() override;

  QComboBox* contextField() const { return v_Contexts; }
  QLineEdit* userField() const { return v_User; }
  QLineEdit* passwordField() const { return v_Password; }
  QCheckBox* rememberBox() const { return v_Remember; }
  QPushButton* okButton() const { return v_Ok; }
  QPushButton* cancelButton() const { return v_Cancel; }
  QPushButton* passwordButton() const { return v_PasswordButton; }

 protected:
  void reject() override;

 private:
  void automaticLogon();
  void confirm();
  void changePassword();
  void takeFields();
  // Runs `step` as the controller's logon command with the window in its
  // exchanging state; false when refused.
  bool exchange(const std::function<bool()>& step);

  SessionController& v_Controller;
  std::unique_ptr<TDialogoLogon> v_Logon;
  bool v_Opened = false;
  QComboBox* v_Contexts;
  QLineEdit* v_User;
  QLineEdit* v_Password;
  QCheckBox* v_Remember;
  QPushButton* v_Ok;
  QPushButton* v_Cancel;
  QPushButton* v_PasswordButton;
  std::unique_ptr<StopButton> v_Stop;
  bool v_Exchanging = false;
};

// p_MostraIdentificacao: the logon dialog, modal; true when it logged on.
bool showLogonDialog(SessionController& controller, bool automatic, const QString& caption = kLogonCaption);

}  // namespace velmar
