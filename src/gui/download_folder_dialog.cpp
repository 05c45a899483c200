/*
 * Builds the reception folder dialog from the view f_VistaDirDnload derives from the engine's
 * question, which supplies every caption, the initial folder, read-only state and browse button
 * visibility. The folder text is re-trimmed by f_AparaPastaDirDnload when editing finishes, the
 * browse button replaces it with a picked directory, and OK closes the dialog only when
 * f_OkDirDnload accepts the text. ask() runs it modally under a ModalDialogGuard and returns the
 * trimmed folder, or nothing when cancelled.
 */
#include "gui/download_folder_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "mailboxes/modal_dialog_flag.h"
#include "mailboxes/reception_folders.h"

namespace velmar {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

TfrDirDnload::TfrDirDnload(const t_DialogoPastaRecepcao& question, QWidget* parent) : QDialog(parent) {
  const TfrDirDnloadView view = f_VistaDirDnload(question);
  setObjectName("TfrDirDnload");
  setWindowTitle(qs(view.caption));
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(qs(view.nameLabel)), 0, 0);
  v_Name = new QLabel(qs(view.name));
  v_Name->setObjectName("lbNome");
  g->addWidget(v_Name, 0, 1, 1, 2);
  v_Label = new QLabel(qs(view.folderLabel));
  v_Label->setObjectName("lbPasta");
  g->addWidget(v_Label, 1, 0, 1, 3);
  v_Folder = new QLineEdit(qs(view.folder));
  v_Folder->setObjectName("edDiretorio");
  v_Folder->setReadOnly(view.readOnly);
  // Minimum width of fifty 'x' characters in the field's font.
  v_Folder->setMinimumWidth(v_Folder->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
  g->addWidget(v_Folder, 2, 0, 1, 2);
  v_Browse = new QPushButton;
  v_Browse->setObjectName("btProcurar");
  v_Browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  v_Browse->setVisible(view.browseVisible);
  g->addWidget(v_Browse, 2, 2);
  g->addWidget(new QLabel(qs(view.hint)), 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  v_Ok = new QPushButton(QStringLiteral("OK"));
  v_Ok->setObjectName("btOk");
  v_Ok->setDefault(true);
  v_Cancel = new QPushButton(QStringLiteral("Cancelar"));
  v_Cancel->setObjectName("btCancelar");
  buttons->addStretch(1);
  buttons->addWidget(v_Ok);
  buttons->addWidget(v_Cancel);
  g->addLayout(buttons, 4, 0, 1, 3);
  g->setColumnStretch(1, 1);

  connect(v_Folder, &QLineEdit::editingFinished, this,
          [this] { v_Folder->setText(qs(f_AparaPastaDirDnload(v_Folder->text().toStdString()))); });
  const QString browseTitle = qs(view.browseTitle);
  connect(v_Browse, &QPushButton::clicked, this, [this, browseTitle] {
    const QString chosen = QFileDialog::getExistingDirectory(this, browseTitle, v_Folder->text());
    // An empty result means the directory picker was cancelled, so the field is left as it was.
    if (!chosen.isEmpty()) v_Folder->setText(chosen);
  });
  connect(v_Ok, &QPushButton::clicked, this, &TfrDirDnload::okClicked);
  connect(v_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TfrDirDnload::folder() const { return f_AparaPastaDirDnload(v_Folder->text().toStdString()); }

void TfrDirDnload::okClicked() {
  // On rejection the dialog stays open with focus back in the folder field.
  if (!f_OkDirDnload(v_Folder->text().toStdString())) {
    v_Folder->setFocus();
    return;
  }
  accept();
}

std::optional<std::string> TfrDirDnload::ask(const t_DialogoPastaRecepcao& question, QWidget* parent) {
  // The guard lasts the whole modal exec and ends when ask returns.
  const ModalDialogGuard modal;
  TfrDirDnload dialog(question, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // folder() trims again, so text whose editing never finished still comes back trimmed.
  return dialog.folder();
}

}  // namespace velmar
