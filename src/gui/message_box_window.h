#pragma once
// The windowed message box: the kind's icon, the text in a word-wrapped
// label sized by messageBoxSize from the label's real font metrics, and the
// kind's buttons ("Fechar", or "Sim" and "Não"). It belongs to the top
// window (TopWindow), stays on top, beeps with the kind and is modal.
//
//   setMessagePresenter(std::make_unique<WindowedMessageBox>());

#include <QDialog>

#include "common/message_box.h"
#include "common/message_box_layout.h"

class QLabel;
class QPushButton;

namespace velmar {

// Pixels around the label; the rest of the size is messageBoxSize's.
inline constexpr int kMessageBoxIconColumn = 64;
inline constexpr int kMessageBoxRightMargin = 16;
inline constexpr int kMessageBoxButtonBar = 48;

// Line breaks of a text: each "\r\n", lone "\r" or lone "\n".
int messageLineBreaks(const std::string& text);

class MessageBoxDialog : public QDialog {
  Q_OBJECT

 public:
  MessageBoxDialog(const std::string& text, MessageKind kind, const std::string& caption, int widthLimit,
                   MessageAlignment alignment, QWidget* parent = nullptr);

  MessageResult result() const { return v_Result; }
  const MessageBoxSize& boxSize() const { return v_Size; }
  QLabel* label() const { return v_Label; }
  // "Fechar", or "Sim" then "Não".
  const QList<QPushButton*>& buttons() const { return v_Buttons; }

 protected:
  void reject() override;

 private:
  void addButton(const QString& caption, MessageResult result);

  MessageKind v_Kind;
  MessageResult v_Result;
  MessageBoxSize v_Size;
  QLabel* v_Label = nullptr;
  QList<QPushButton*> v_Buttons;
};

class WindowedMessageBox : public MessagePresenter {
 public:
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int widthLimit,
                     MessageAlignment alignment) override;
};

// The self-closing notice of an unattended run ("Velmarion - Interrupção na
// execução"): the text, closed by itself after `milliseconds` (or by its
// button). Modal; nothing is shown for 0 ms.
class InterruptionNotice : public QDialog {
  Q_OBJECT

 public:
  InterruptionNotice(const std::string& text, int milliseconds, QWidget* parent = nullptr);
  QLabel* label() const { return v_Label; }

 private:
  QLabel* v_Label = nullptr;
};

void showInterruptionNotice(const std::string& text, int milliseconds);

}  // namespace velmar
