/*
 * Builds the logon and password-change dialogs over the session controller. Each dialog runs its
 * server exchange through SessionController::run while an ExchangeState keeps OK disabled and a
 * flag set. While that flag is set, Cancel cancels the exchange instead of closing the dialog. The
 * logon dialog wraps TDialogoLogon: it loads the stored fields on construction, tries an automatic
 * logon once the modal loop runs, and on OK copies the fields back before confirming. Its password
 * button opens the password dialog and, on acceptance, copies the user, new password and context
 * back into the logon fields.
 */
#include "gui/logon_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/top_window.h"
#include "session/cliente_engine.h"
#include "session/logon_dialog.h"
#include "session/session_controller.h"

namespace velmar {
namespace {

std::string text(const QLineEdit* field) { return field->text().toStdString(); }

QLineEdit* passwordEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setEchoMode(QLineEdit::Password);
  return e;
}

// Disables OK and makes Cancel the exchange's cancel for a scope.
class ExchangeState {
 public:
  // A scope guard: the destructor clears the flag and re-enables OK on every exit, including an
  // early return.
  ExchangeState(bool& flag, QPushButton* ok) : v_Flag(flag), v_Ok(ok) {
    v_Flag = true;
    v_Ok->setEnabled(false);
  }
  ~ExchangeState() {
    v_Flag = false;
    v_Ok->setEnabled(true);
  }

 private:
  bool& v_Flag;
  QPushButton* v_Ok;
};

}  // namespace

// ---- Password dialog ----

PasswordDialog::PasswordDialog(SessionController& controller, const std::string& user, const std::string& password,
                               const std::string& context, QWidget* parent)
    : QDialog(parent), v_Controller(controller) {
  setWindowTitle(QStringLiteral("Alteração de Senha"));
  v_User = new QLineEdit(QString::fromStdString(user), this);
  v_Current = passwordEdit(this);
  v_Current->setText(QString::fromStdString(password));
  v_New = passwordEdit(this);
  v_Confirmation = passwordEdit(this);
  v_Context = new QLineEdit(QString::fromStdString(context), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Usuário"), v_User);
  form->addRow(QStringLiteral("Senha atual"), v_Current);
  form->addRow(QStringLiteral("Nova senha"), v_New);
  form->addRow(QStringLiteral("Confirmação"), v_Confirmation);
  form->addRow(QStringLiteral("Contexto"), v_Context);
  v_Ok = new QPushButton(QStringLiteral("OK"), this);
  v_Ok->setDefault(true);
  v_Cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  v_Cancel->setAutoDefault(false);
  // The StopButton wraps Cancel and is handed to the engine calls made during an exchange.
  v_Stop = std::make_unique<StopButton>(v_Cancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(v_Ok);
  buttons->addWidget(v_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(v_Ok, &QPushButton::clicked, this, &PasswordDialog::confirm);
  connect(v_Cancel, &QPushButton::clicked, this, &PasswordDialog::reject);
  (user.empty() ? v_User : v_New)->setFocus();
}

PasswordDialog::~PasswordDialog() = default;

int PasswordDialog::exec() {
  ModalScope scope(this);
  return QDialog::exec();
}

std::string PasswordDialog::user() const { return text(v_User); }
std::string PasswordDialog::newPassword() const { return text(v_New); }
std::string PasswordDialog::context() const { return text(v_Context); }

void PasswordDialog::reject() {
  // While an exchange runs, Cancel and Esc go to the controller's cancel and the dialog stays
  // open.
  if (v_Exchanging) v_Controller.cancel();
  else QDialog::reject();
}

void PasswordDialog::confirm() {
  // Ignores a second click or Enter while an exchange is under way.
  if (v_Exchanging) return;
  auto result = t_ResultadoAlteraSenha::Erro;
  {
    // The inner block ends the guard before the result is acted on, so OK is enabled again before
    // accept or a focus change.
    ExchangeState state(v_Exchanging, v_Ok);
    // When run returns false, the result is dropped and the dialog stays open as it is.
    if (!v_Controller.run(QStringLiteral("password"), [&](TfrCliente& e) {
          result = e.f_AlteraSenha(text(v_User), text(v_Current), text(v_New), text(v_Confirmation),
                                   text(v_Context), v_Stop.get());
        }))
      return;
  }
  switch (result) {
    case t_ResultadoAlteraSenha::Ok: accept(); break;
    case t_ResultadoAlteraSenha::ConfirmacaoDifere: v_New->setFocus(); break;
    case t_ResultadoAlteraSenha::UsuarioVazio: v_User->setFocus(); break;
    case t_ResultadoAlteraSenha::LogonFalhou:
    // These results leave the focus where it is, and the dialog stays open.
    case t_ResultadoAlteraSenha::Erro: break;
  }
}

// ---- Logon dialog ----

LogonDialog::LogonDialog(SessionController& controller, bool automatic, const QString& caption, QWidget* parent)
    : QDialog(parent), v_Controller(controller), v_Logon(std::make_unique<TDialogoLogon>(controller.engine())) {
  setWindowTitle(caption);
  // The result of f_Abre decides in exec whether the dialog is shown at all.
  v_Opened = v_Logon->f_Abre(automatic);
  v_Contexts = new QComboBox(this);
  v_Contexts->setEditable(true);
  for (const std::string& name : v_Logon->v_Contextos.nomes) v_Contexts->addItem(QString::fromStdString(name));
  v_Contexts->setCurrentText(QString::fromStdString(v_Logon->v_Contexto));
  v_User = new QLineEdit(QString::fromStdString(v_Logon->v_Usuario), this);
  v_Password = passwordEdit(this);
  v_Password->setText(QString::fromStdString(v_Logon->v_Senha));
  v_Remember = new QCheckBox(QStringLiteral("Memorizar estas credenciais"), this);
  v_Remember->setChecked(v_Logon->v_Memorizar);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Contexto"), v_Contexts);
  form->addRow(QStringLiteral("Usuário"), v_User);
  form->addRow(QStringLiteral("Senha"), v_Password);
  form->addRow(QString(), v_Remember);
  v_Ok = new QPushButton(QStringLiteral("OK"), this);
  v_Ok->setDefault(true);
  v_Cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  v_Cancel->setAutoDefault(false);
  v_Stop = std::make_unique<StopButton>(v_Cancel);
  v_PasswordButton = new QPushButton(QStringLiteral("Senha..."), this);
  v_PasswordButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(v_PasswordButton);
  buttons->addStretch();
  buttons->addWidget(v_Ok);
  buttons->addWidget(v_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(v_Ok, &QPushButton::clicked, this, &LogonDialog::confirm);
  connect(v_Cancel, &QPushButton::clicked, this, &LogonDialog::reject);
  connect(v_PasswordButton, &QPushButton::clicked, this, &LogonDialog::changePassword);
  (v_Logon->v_Usuario.empty() ? static_cast<QWidget*>(v_User) : v_Password)->setFocus();
}

LogonDialog::~LogonDialog() = default;

int LogonDialog::exec() {
  // If opening failed, the dialog reports Rejected without being shown.
  if (!v_Opened) return QDialog::Rejected;
  ModalScope scope(this);
  // Queued with zero delay so the automatic attempt runs once the modal loop has started and the
  // dialog exists on screen.
  QTimer::singleShot(0, this, &LogonDialog::automaticLogon);
  return QDialog::exec();
}

void LogonDialog::reject() {
  if (v_Exchanging) v_Controller.cancel();
  else QDialog::reject();
}

bool LogonDialog::exchange(const std::function<bool()>& step) {
  bool ok = false;
  ExchangeState state(v_Exchanging, v_Ok);
  // The password button is kept off alongside OK for the length of the exchange.
  v_PasswordButton->setEnabled(false);
  // ok stays false when run does not call the step, so a run that does not happen counts as a
  // failed logon.
  v_Controller.run(QStringLiteral("logon"), [&](TfrCliente&) { ok = step(); });
  v_PasswordButton->setEnabled(true);
  return ok;
}

void LogonDialog::automaticLogon() {
  if (v_Exchanging) return;
  if (exchange([this] { return v_Logon->f_LogonAutomatico(v_Stop.get()); })) {
    accept();
    return;
  }
  if (v_Logon->v_MostrarJanela) {
    // A failed automatic logon brings the window back into view.
    showNormal();
    raise();
    activateWindow();
  }
}

void LogonDialog::takeFields() {
  v_Logon->v_Contexto = v_Contexts->currentText().toStdString();
  v_Logon->v_Usuario = text(v_User);
  v_Logon->v_Senha = text(v_Password);
  v_Logon->v_Memorizar = v_Remember->isChecked();
}

void LogonDialog::confirm() {
  if (v_Exchanging) return;
  // The typed fields are copied into the TDialogoLogon members before f_Confirma is called.
  takeFields();
  if (exchange([this] { return v_Logon->f_Confirma(v_Stop.get()); })) {
    accept();
    return;
  }
  // It stays open (the engine showed the error), ready for another password.
  v_Password->setFocus();
  v_Password->selectAll();
}

void LogonDialog::changePassword() {
  if (v_Exchanging) return;
  PasswordDialog dialog(v_Controller, text(v_User), text(v_Password), v_Contexts->currentText().toStdString(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  v_User->setText(QString::fromStdString(dialog.user()));
  // The new password replaces the typed one, so the next OK uses it.
  v_Password->setText(QString::fromStdString(dialog.newPassword()));
  v_Contexts->setCurrentText(QString::fromStdString(dialog.context()));
}

bool showLogonDialog(SessionController& controller, bool automatic, const QString& caption) {
  // Returns true only when the dialog ended accepted; a failed open counts as rejected.
  LogonDialog dialog(controller, automatic, caption, TopWindow::current());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace velmar
