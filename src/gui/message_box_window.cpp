/*
 * Builds and shows the windowed message box and the self-closing interruption notice. The box
 * passes messageBoxSize the width of its text measured as a single line in the label's font, the
 * line height, the fixed margins and the number of line breaks, then centres its buttons in the
 * bar under the label. WindowedMessageBox::show centres a box over TopWindow::current(), beeps,
 * runs it modally inside a ModalScope and returns the button chosen. showInterruptionNotice runs a
 * notice the same way; the notice accepts itself when its timer ends.
 */
#include "gui/message_box_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/top_window.h"

namespace velmar {
namespace {

constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;
constexpr int kTopMargin = 12;

// "\r\n" is replaced before lone "\r", so each pair becomes one newline, not two. For example,
// "a\r\nb\rc" becomes "a\nb\nc".
QString displayText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Information, and any kind not listed, falls through to the information icon.
QStyle::StandardPixmap iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageKind::Question: return QStyle::SP_MessageBoxQuestion;
    case MessageKind::Information: break;
  }
  return QStyle::SP_MessageBoxInformation;
}

// With no owner, the window is centred on its screen's available area. If neither gives a valid
// rectangle, the window stays where it is.
void centreOver(QWidget* window, QWidget* owner) {
  const QRect area = owner ? owner->frameGeometry()
                           : (window->screen() ? window->screen()->availableGeometry() : QRect());
  if (area.isValid()) window->move(area.center() - window->rect().center());
}

}  // namespace

// A "\r" followed by "\n" counts once, because the "\n" is skipped. For example, "a\r\nb\rc\n"
// gives 3. This matches displayText, which turns each break into exactly one "\n".
int messageLineBreaks(const std::string& text) {
  int n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ++n;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      ++n;
    }
  }
  return n;
}

// The starting result is the same one reject() picks, so a box closed without a button still
// reports No for a question and Close otherwise.
MessageBoxDialog::MessageBoxDialog(const std::string& text, MessageKind kind, const std::string& caption,
                                   int widthLimit, MessageAlignment alignment, QWidget* parent)
    : QDialog(parent), v_Kind(kind), v_Result(kind == MessageKind::Question ? MessageResult::No : MessageResult::Close) {
  setWindowTitle(QString::fromStdString(caption));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(iconOf(kind), nullptr, this).pixmap(kIconSize, kIconSize));
  // The icon is centred in the icon column: (64 - 32) / 2 = 16 pixels from the left.
  icon->setGeometry((kMessageBoxIconColumn - kIconSize) / 2, kTopMargin, kIconSize, kIconSize);

  const QString shown = displayText(text);
  v_Label = new QLabel(shown, this);
  v_Label->setWordWrap(true);
  v_Label->setTextFormat(Qt::PlainText);
  v_Label->setAlignment((alignment == MessageAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);

  // The whole text on one line, in the label's own font.
  const QFontMetrics fm(v_Label->font());
  // Newlines become spaces so the width is the whole text on one line. messageBoxSize receives the
  // line breaks separately.
  QString oneLine = shown;
  oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
  MessageBoxMetrics m;
  m.textWidth = fm.horizontalAdvance(oneLine);
  m.lineHeight = fm.height();
  m.iconColumn = kMessageBoxIconColumn;
  m.rightMargin = kMessageBoxRightMargin;
  m.buttonBar = kMessageBoxButtonBar;
  v_Size = messageBoxSize(m, widthLimit, messageLineBreaks(text));
  v_Label->setGeometry(kMessageBoxIconColumn, kTopMargin, v_Size.labelWidth, v_Size.labelHeight);

  if (kind == MessageKind::Question) {
    addButton(QStringLiteral("Sim"), MessageResult::Yes);
    addButton(QStringLiteral("Não"), MessageResult::No);
  } else {
    addButton(QStringLiteral("Fechar"), MessageResult::Close);
  }
  // messageBoxSize's client height does not include the top margin, so it is added here.
  const int clientHeight = kTopMargin + v_Size.clientHeight;
  // With two buttons the bar is 2 * (80 + 8) - 8 = 168 pixels wide and starts at (clientWidth -
  // 168) / 2.
  const int barWidth = static_cast<int>(v_Buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  int x = (v_Size.clientWidth - barWidth) / 2;
  // The buttons are centred vertically in the 48-pixel bar, (48 - 26) / 2 = 11 pixels below the
  // label.
  const int y = kTopMargin + v_Size.labelHeight + (kMessageBoxButtonBar - kButtonHeight) / 2;
  for (QPushButton* b : v_Buttons) {
    b->setGeometry(x, y, kButtonWidth, kButtonHeight);
    x += kButtonWidth + kButtonGap;
  }
  // The first button ("Fechar" or "Sim") is the default and has focus, so Enter answers Yes to a
  // question.
  v_Buttons.front()->setDefault(true);
  v_Buttons.front()->setFocus();
  setFixedSize(v_Size.clientWidth, clientHeight);
}

void MessageBoxDialog::addButton(const QString& caption, MessageResult result) {
  auto* b = new QPushButton(caption, this);
  // The result is stored before accept(), so result() reports the button that closed the box.
  connect(b, &QPushButton::clicked, this, [this, result] {
    v_Result = result;
    accept();
  });
  v_Buttons.append(b);
}

void MessageBoxDialog::reject() {
  // Escape or the title bar's close: "Não" for a question, else "Fechar".
  v_Result = v_Kind == MessageKind::Question ? MessageResult::No : MessageResult::Close;
  QDialog::reject();
}

MessageResult WindowedMessageBox::show(const std::string& text, MessageKind kind, const std::string& caption,
                                       int widthLimit, MessageAlignment alignment) {
  QWidget* owner = TopWindow::current();
  // The box lives on the stack; exec() blocks until it closes, and its result is read before it is
  // destroyed.
  MessageBoxDialog box(text, kind, caption, widthLimit, alignment, owner);
  centreOver(&box, owner);
  QApplication::beep();
  ModalScope scope(&box);
  box.exec();
  return box.result();
}

InterruptionNotice::InterruptionNotice(const std::string& text, int milliseconds, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Velmarion - Interrupção na execução"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  v_Label = new QLabel(displayText(text), this);
  v_Label->setWordWrap(true);
  v_Label->setTextFormat(Qt::PlainText);
  layout->addWidget(v_Label);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // Closes itself: nobody is there to close it.
  QTimer::singleShot(std::max(0, milliseconds), this, &QDialog::accept);
}

void showInterruptionNotice(const std::string& text, int milliseconds) {
  // A zero or negative delay shows nothing at all.
  if (milliseconds <= 0) return;
  InterruptionNotice notice(text, milliseconds, TopWindow::current());
  ModalScope scope(&notice);
  notice.exec();
}

}  // namespace velmar
