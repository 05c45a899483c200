#pragma once
// The wait notice TfrmAguarde: a small window over the current top window
// with one line of text ("Compactando: <name>...", "Validando <name>...")
// while a long step runs. Not modal; showing it services the event loop
// once so the text is painted before the step blocks.

#include <QDialog>

#include "mailboxes/wait_notice.h"

class QLabel;

namespace velmar {

class TfrmAguarde : public QDialog, public WaitNotice {
  Q_OBJECT

 public:
  explicit TfrmAguarde(QWidget* parent = nullptr);
  void show(const std::string& text) override;
  void hide() override;
  QString text() const;

 private:
  QLabel* lbMensagem;
};

}  // namespace velmar
