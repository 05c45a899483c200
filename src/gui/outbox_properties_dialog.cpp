/*
 * Builds and checks a modal form for one outbox row's properties, and the same form doubles as a
 * forwarding prompt. The constructor fills the widgets from an OutboxProperties value,
 * properties() reads them back into a fresh one, and accept() runs that value through
 * propertiesError before letting the dialog close. setForwarding has to be called after
 * construction and before exec. It sets v_Forwarding, which accept() reads to relax validation,
 * and hides the folder group. askForward chains these steps and returns only the destinations.
 */
#include "gui/outbox_properties_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/message_box.h"
#include "gui/top_window.h"

namespace velmar {

namespace {

// Converts with QString::fromStdString, so the bytes are read as UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The picker is moved into v_Picker so that the button's lambda can call it for as long as the
// dialog lives. Widgets created here without a parent become children of the dialog once the final
// layout is installed on it.
TfrAltInfoTx::TfrAltInfoTx(const OutboxProperties& properties, bool addresseesEditable, Picker picker,
                           QWidget* parent)
    : QDialog(parent), v_Picker(std::move(picker)) {
  setObjectName("TfrAltInfoTx");
  setWindowTitle(QStringLiteral("Edi\u00E7\u00E3o das Propriedades"));

  v_Name = new QLineEdit(qs(properties.name));
  v_Name->setObjectName("edNome");
  v_Name->setReadOnly(true);
  v_Subject = new QLineEdit(qs(properties.subject));
  v_Subject->setObjectName("edAssunto");
  v_Subject->setMaxLength(200);
  v_Addressees = new QLineEdit(qs(properties.destinations));
  v_Addressees->setObjectName("edDestino");
  v_Addressees->setReadOnly(!addresseesEditable);
  // The filter is installed even when the field is read-only, so eventFilter upper-cases the text
  // on every focus-out either way.
  v_Addressees->installEventFilter(this);
  auto* addresseeRow = new QHBoxLayout;
  addresseeRow->setContentsMargins(0, 0, 0, 0);
  addresseeRow->addWidget(v_Addressees, 1);
  // The "..." button exists only when a picker was given and the addressees are editable;
  // otherwise the line edit fills the row alone.
  if (v_Picker && addresseesEditable) {
    auto* pick = new QPushButton(QStringLiteral("..."));
    pick->setObjectName("btDestino");
    pick->setToolTip(QStringLiteral("Selecionar destinat\u00E1rios (Ctrl+B)"));
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    addresseeRow->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, [this] {
      // An empty optional leaves the field as it was; any returned string replaces the whole text.
      if (auto chosen = v_Picker(v_Addressees->text().toStdString())) v_Addressees->setText(qs(*chosen));
    });
  }

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Arquivo:"), v_Name);
  form->addRow(QStringLiteral("Assunto:"), v_Subject);
  form->addRow(QStringLiteral("Destinat\u00E1rio:"), addresseeRow);

  v_Suggest = new QCheckBox(QStringLiteral("Sugerir ao usu\u00E1rio destino o diret\u00F3rio para recep\u00E7\u00E3o:"));
  v_Suggest->setObjectName("ckSugerirDir");
  v_Folder = new QLineEdit(qs(properties.folder));
  v_Folder->setObjectName("edDirDnload");
  v_Folder->setMaxLength(80);
  v_Optional = new QRadioButton(QStringLiteral("Opcional"));
  v_Optional->setObjectName("rbOpcional");
  v_Mandatory = new QRadioButton(QStringLiteral("Obrigat\u00F3rio"));
  v_Mandatory->setObjectName("rbObrigatorio");
  (properties.mandatory ? v_Mandatory : v_Optional)->setChecked(true);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(v_Optional);
  kinds->addWidget(v_Mandatory);
  kinds->addStretch(1);
  auto* folderBox = new QGroupBox;
  v_FolderBox = folderBox;
  auto* folderLayout = new QVBoxLayout(folderBox);
  folderLayout->addWidget(v_Suggest);
  folderLayout->addWidget(v_Folder);
  folderLayout->addLayout(kinds);
  // The box is checked before toggled is connected, so this change fires no handler; the explicit
  // folderToggled call below sets the initial enabled state.
  v_Suggest->setChecked(properties.suggestFolder);
  connect(v_Suggest, &QCheckBox::toggled, this, &TfrAltInfoTx::folderToggled);
  folderToggled();

  auto* buttons = new QDialogButtonBox;
  v_Ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  v_Ok->setObjectName("btOk");
  // As the default button, OK is pressed by Enter in a line edit, which routes through accept()
  // and its checks.
  v_Ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("btCancelar");
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrAltInfoTx::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrAltInfoTx::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(folderBox);
  layout->addWidget(buttons);
  setMinimumWidth(520);
}

std::optional<std::string> TfrAltInfoTx::askForward(const ForwardDialog& dialog, Picker picker, QWidget* parent) {
  OutboxProperties p;
  p.name = dialog.name;
  p.subject = dialog.subject;
  p.destinations = dialog.destinations;
  // Addressees are always editable here, and the dialog's other fields are left at the defaults of
  // a fresh OutboxProperties.
  TfrAltInfoTx form(p, true, std::move(picker), parent);
  form.setForwarding(dialog.caption);
  const TopWindowScope top(&form);
  // Any result but Accepted gives nullopt; otherwise the destinations as they stand in the field.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.properties().destinations;
}

void TfrAltInfoTx::setForwarding(const std::string& caption) {
  v_Forwarding = true;
  setWindowTitle(qs(caption));
  v_Subject->setReadOnly(true);
  // Hidden widgets keep their values, so properties() still reads the folder fields.
  v_FolderBox->hide();
  // Focus goes to the addressees because the subject was just made read-only.
  v_Addressees->setFocus();
}

// Disabling only greys the folder widgets; their text and checked state survive and are still
// returned by properties().
void TfrAltInfoTx::folderToggled() {
  const bool on = v_Suggest->isChecked();
  v_Folder->setEnabled(on);
  v_Optional->setEnabled(on);
  v_Mandatory->setEnabled(on);
}

OutboxProperties TfrAltInfoTx::properties() const {
  OutboxProperties p;
  p.name = v_Name->text().toStdString();
  p.subject = v_Subject->text().toStdString();
  p.destinations = v_Addressees->text().toStdString();
  p.folder = v_Folder->text().toStdString();
  p.suggestFolder = v_Suggest->isChecked();
  // Whether receiving is mandatory is taken from the Mandatory radio alone; when neither radio is
  // checked, this is false.
  p.mandatory = v_Mandatory->isChecked();
  return p;
}

void TfrAltInfoTx::accept() {
  std::optional<std::string> error = propertiesError(properties());
  // Forwarding keeps the received file's subject, whatever it is: only the
  // destination is asked for.
  if (v_Forwarding && error && *error != c_MsgInformeDestinatario) error.reset();
  // Outside forwarding, any message from propertiesError blocks OK, and the field given focus is
  // the addressees for c_MsgInformeDestinatario and the subject for anything else.
  if (error) {
    {
      // The inner block ends the TopWindowScope before focus is moved back into the dialog.
      TopWindowScope top(this);
      p_Aviso(*error);
    }
    (*error == c_MsgInformeDestinatario ? v_Addressees : v_Subject)->setFocus();
    // Returning without QDialog::accept keeps the dialog open for correction.
    return;
  }
  QDialog::accept();
}

bool TfrAltInfoTx::eventFilter(QObject* watched, QEvent* event) {
  // Addressees are upper case once the field is left.
  if (watched == v_Addressees && event->type() == QEvent::FocusOut)
    v_Addressees->setText(v_Addressees->text().toUpper());
  // The filter never consumes an event: focus-out still reaches the field after the text is
  // rewritten.
  return QDialog::eventFilter(watched, event);
}

}  // namespace velmar
