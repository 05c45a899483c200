/*
 * Drives the message box and interruption notice dialogs the way a user would. The size test
 * builds a dialog directly and compares it with what messageBoxSize computes from the label's real
 * font metrics. The other tests go through a presenter or p_Aviso, act inside each modal dialog
 * with a ModalStep, and check the captions, results, alignment and the modal flag. Ownership is
 * checked across nested QDialog execs, each run inside a ModalScope, with TopWindow pointing at
 * the main widget.
 */
#include "gui/message_box_window.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/top_window.h"
#include "mailboxes/modal_dialog_flag.h"
#include "modal_driver.h"

namespace velmar {
namespace {

using test::ModalStep;

TEST(MessageBoxWindow, SizedByTheLayoutRuleFromTheLabelsRealFontAndHoldsItsText) {
  struct Case {
    const char* name;
    std::string text;
    // Expected count from messageLineBreaks for this text, also passed to messageBoxSize.
    int lineBreaks;
  };
  // 400 characters with no space, far wider than the width limit, so the text must wrap.
  const std::string longText(400, 'x');
  const Case cases[] = {
      {"short, at least the minimum width", "Ok", 0},
      {"fits the limit, widened", "Identificação Ok!", 0},
      {"wraps at the limit", "palavra " + longText + " fim", 0},
      {"line breaks add lines", "Primeira linha\r\nSegunda linha\r\nTerceira", 2},
      {"lone line feeds count too", "um\ndois", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same 322 goes to messageBoxSize below, so the dialog and the expected size start from
    // one limit.
    MessageBoxDialog box(c.text, MessageKind::Information, "Atenção", 322, MessageAlignment::Centre);
    EXPECT_EQ(messageLineBreaks(c.text), c.lineBreaks);
    // Newlines in the label's text are turned into spaces, so textWidth is the text's single-line
    // width, the input the sizing rule expects.
    QString oneLine = box.label()->text();
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics fm(box.label()->font());
    MessageBoxMetrics m;
    m.textWidth = fm.horizontalAdvance(oneLine);
    m.lineHeight = fm.height();
    m.iconColumn = kMessageBoxIconColumn;
    m.rightMargin = kMessageBoxRightMargin;
    m.buttonBar = kMessageBoxButtonBar;
    // Recomputes the expected size with the pure rule from measured metrics; the checks below show
    // the dialog applied exactly that result.
    const MessageBoxSize expected = messageBoxSize(m, 322, c.lineBreaks);
    EXPECT_EQ(box.boxSize(), expected);
    EXPECT_EQ(box.label()->width(), expected.labelWidth);
    EXPECT_EQ(box.label()->height(), expected.labelHeight);
    EXPECT_EQ(box.width(), expected.clientWidth);
    EXPECT_GE(box.width(), kMessageBoxMinWidth);
    // The wrapped text really fits the label, and the buttons sit below it.
    EXPECT_LE(box.label()->heightForWidth(expected.labelWidth), expected.labelHeight);
    for (QPushButton* b : box.buttons()) {
      // Each button must start at or below the label's bottom and end inside the dialog.
      EXPECT_GE(b->y(), box.label()->geometry().bottom());
      EXPECT_LE(b->geometry().bottom(), box.height());
    }
  }
}

TEST(MessageBoxWindow, ButtonsAnswerWithTheKindsCaptionsAndAlignment) {
  struct Case {
    MessageKind kind;
    MessageAlignment alignment;
    QStringList captions;
    int press;  // index of the button pressed, -1 for Escape
    MessageResult expected;
  };
  const Case cases[] = {
      {MessageKind::Question, MessageAlignment::Left, {"Sim", "Não"}, 0, MessageResult::Yes},
      {MessageKind::Question, MessageAlignment::Left, {"Sim", "Não"}, 1, MessageResult::No},
      {MessageKind::Question, MessageAlignment::Left, {"Sim", "Não"}, -1, MessageResult::No},
      {MessageKind::Warning, MessageAlignment::Centre, {"Fechar"}, 0, MessageResult::Close},
      {MessageKind::Information, MessageAlignment::Centre, {"Fechar"}, -1, MessageResult::Close},
  };
  WindowedMessageBox presenter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.join("/").toStdString() + " pressing " + std::to_string(c.press));
    bool flagRaised = false;
    ModalStep<MessageBoxDialog> step([&](MessageBoxDialog* box) {
      flagRaised = ModalDialogFlag::raised();
      EXPECT_EQ(box->windowTitle(), "Caixa");
      QStringList shown;
      for (QPushButton* b : box->buttons()) shown << b->text();
      EXPECT_EQ(shown, c.captions);
      // Only the horizontal bits are compared, since the label may also carry a vertical
      // alignment.
      const Qt::Alignment h = box->label()->alignment() & Qt::AlignHorizontal_Mask;
      EXPECT_EQ(h, c.alignment == MessageAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft);
      EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
      if (c.press < 0) QTest::keyClick(box, Qt::Key_Escape);
      else QTest::mouseClick(box->buttons()[c.press], Qt::LeftButton);
    });
    // Escape maps to No for a question and to Close for the single-button kinds.
    EXPECT_EQ(presenter.show("Continuar?", c.kind, "Caixa", 322, c.alignment), c.expected);
    EXPECT_TRUE(flagRaised);
    EXPECT_FALSE(ModalDialogFlag::raised());
  }
}

TEST(MessageBoxWindow, BelongsToTheTopWindowAndNestedDialogsGiveItBack) {
  setMessagePresenter(std::make_unique<WindowedMessageBox>());
  QWidget main;
  main.show();
  TopWindow::setMain(&main);
  QWidget* ownerInDialog = nullptr;
  QWidget* ownerInSubDialog = nullptr;
  QWidget* ownerAfterSubDialog = nullptr;
  QWidget* ownerAfterAll = nullptr;
  QDialog dialog(&main);
  QDialog subDialog(&dialog);

  // main -> dialog: a box; dialog -> sub-dialog: a box; back in dialog: a box.
  ModalStep<QDialog> openDialog([&](QDialog*) {
    ModalStep<MessageBoxDialog> first([&](MessageBoxDialog* box) {
      ownerInDialog = box->parentWidget();
      box->buttons().front()->click();
    });
    p_Aviso("no diálogo");
    // The predicate limits this step to subDialog, so it does not act on other QDialog instances
    // shown meanwhile.
    ModalStep<QDialog> openSub(
        [&](QDialog*) {
          ModalStep<MessageBoxDialog> second([&](MessageBoxDialog* box) {
            ownerInSubDialog = box->parentWidget();
            box->buttons().front()->click();
          });
          p_Aviso("no subdiálogo");
          subDialog.accept();
        },
        [&](QDialog* d) { return d == &subDialog; });
    {
      // The sub-dialog's exec runs inside a ModalScope for it, and the box raised there is
      // expected to belong to the sub-dialog.
      ModalScope scope(&subDialog);
      subDialog.exec();
    }
    ModalStep<MessageBoxDialog> third([&](MessageBoxDialog* box) {
      ownerAfterSubDialog = box->parentWidget();
      box->buttons().front()->click();
    });
    p_Aviso("de volta");
    dialog.accept();
  }, [&](QDialog* d) { return d == &dialog; });
  {
    ModalScope scope(&dialog);
    dialog.exec();
  }
  ModalStep<MessageBoxDialog> last([&](MessageBoxDialog* box) {
    ownerAfterAll = box->parentWidget();
    box->buttons().front()->click();
  });
  p_Aviso("na principal");

  // The owner follows the innermost open dialog and falls back to the enclosing one as each
  // closes, ending at the main widget.
  EXPECT_EQ(ownerInDialog, &dialog);
  EXPECT_EQ(ownerInSubDialog, &subDialog);
  EXPECT_EQ(ownerAfterSubDialog, &dialog);
  EXPECT_EQ(ownerAfterAll, &main);
  // Clears the global top window and presenter so later tests do not see this test's
  // stack-allocated widgets.
  TopWindow::setMain(nullptr);
  setMessagePresenter(nullptr);
}

TEST(InterruptionNoticeWindow, ShowsTheTextAndClosesItselfAfterItsTime) {
  QString title, text;
  QElapsedTimer clock;
  clock.start();
  {
    // Only looks: nobody presses anything.
    ModalStep<InterruptionNotice> look([&](InterruptionNotice* n) {
      title = n->windowTitle();
      text = n->label()->text();
    });
    showInterruptionNotice("Falha na conexão", 300);
  }
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_EQ(title, "Velmarion - Interrupção na execução");
  EXPECT_EQ(text, "Falha na conexão");
  // The modal flag must be cleared even though the notice closed on its own timer.
  EXPECT_FALSE(ModalDialogFlag::raised());
}

}  // namespace
}  // namespace velmar
