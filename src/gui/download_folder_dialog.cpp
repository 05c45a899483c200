#include "gui/download_folder_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "common/message_box.h"
#include "config/path_macros.h"
#include "mailboxes/modal_dialog_flag.h"

namespace velmar {

TfrDirDnload::TfrDirDnload(const t_DialogoPastaRecepcao& question, QWidget* parent) : QDialog(parent) {
  setObjectName("TfrDirDnload");
  setWindowTitle(QStringLiteral("Velmarion - Recep\u00E7\u00E3o de Arquivo"));
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Nome do arquivo:")), 0, 0);
  v_Name = new QLabel(QString::fromStdString(question.v_NomeOriginal));
  v_Name->setObjectName("lbNome");
  g->addWidget(v_Name, 0, 1, 1, 2);
  v_Label = new QLabel(QString::fromStdString(question.v_Rotulo));
  v_Label->setObjectName("lbPasta");
  g->addWidget(v_Label, 1, 0, 1, 3);
  v_Folder = new QLineEdit(QString::fromStdString(question.v_Pasta));
  v_Folder->setObjectName("edDiretorio");
  v_Folder->setReadOnly(question.v_Forcada);
  v_Folder->setMinimumWidth(v_Folder->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
  g->addWidget(v_Folder, 2, 0, 1, 2);
  v_Browse = new QPushButton;
  v_Browse->setObjectName("btProcurar");
  v_Browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  v_Browse->setVisible(!question.v_Forcada);
  g->addWidget(v_Browse, 2, 2);
  g->addWidget(new QLabel(QStringLiteral("Clique em OK para gravar arquivo no diret\u00F3rio especificado.")), 3, 0, 1, 3);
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

  connect(v_Folder, &QLineEdit::editingFinished, this, [this] { v_Folder->setText(v_Folder->text().trimmed()); });
  connect(v_Browse, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Selecione o diret\u00F3rio para gravar o arquivo a ser recebido"), v_Folder->text());
    if (!chosen.isEmpty()) v_Folder->setText(chosen);
  });
  connect(v_Ok, &QPushButton::clicked, this, &TfrDirDnload::okClicked);
  connect(v_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TfrDirDnload::folder() const { return v_Folder->text().trimmed().toStdString(); }

void TfrDirDnload::okClicked() {
  const std::string chosen = folder();
  if (chosen.empty() || !f_VerificaPasta(false, chosen, {true, &messagePresenter()})) {
    if (chosen.empty()) p_Aviso("Informe a pasta para grava\u00E7\u00E3o do arquivo", true);
    v_Folder->setFocus();
    return;
  }
  accept();
}

std::optional<std::string> TfrDirDnload::ask(const t_DialogoPastaRecepcao& question, QWidget* parent) {
  const ModalDialogGuard modal;
  TfrDirDnload dialog(question, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.folder();
}

}  // namespace velmar
