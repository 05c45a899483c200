/*
 * Shows a frameless tool window with one centred line of text. show sets the text, resizes the
 * window to fit and centres it over the parent when there is one. It then raises the window and
 * handles pending events other than user input, so the text is painted before the caller's step
 * blocks.
 */
#include "gui/wait_notice_window.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace velmar {

TfrmAguarde::TfrmAguarde(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("TfrmAguarde");
  setWindowTitle(QStringLiteral("Aguarde..."));
  setStyleSheet(QStringLiteral("QDialog#TfrmAguarde { border: 1px solid palette(dark); }"));
  lbMensagem = new QLabel;
  lbMensagem->setObjectName("lbMensagem");
  lbMensagem->setAlignment(Qt::AlignCenter);
  lbMensagem->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 18, 24, 18);
  layout->addWidget(lbMensagem);
}

void TfrmAguarde::show(const std::string& text) {
  lbMensagem->setText(QString::fromStdString(text));
  adjustSize();
  if (QWidget* owner = parentWidget()) {
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    // Moves the window so its centre falls on the owner's centre, in global coordinates.
    move(centre - rect().center());
  }
  QDialog::show();
  raise();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmAguarde::hide() { QDialog::hide(); }

QString TfrmAguarde::text() const { return lbMensagem->text(); }

}  // namespace velmar
