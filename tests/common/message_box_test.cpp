/*
 * Tests the message routines through a replaceable presenter: p_Aviso and f_Pergunta pass text,
 * caption, kind, width limit and alignment to whatever setMessagePresenter installed, and return
 * from its answer. Passing nullptr restores the headless box, which logs one line per message and
 * answers without a user. messageBoxSize turns text metrics into a box size.
 */
#include "common/message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/message_box_layout.h"

namespace velmar {
namespace {

struct Shown {
  std::string text, caption;
  MessageKind kind;
  int widthLimit;
  MessageAlignment alignment;
};

// Records every call into a vector owned by the test and always returns the fixed answer, so that
// vector must outlive the presenter.
class Recorder : public MessagePresenter {
 public:
  Recorder(std::vector<Shown>& shown, MessageResult answer) : shown_(shown), answer_(answer) {}
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int widthLimit,
                     MessageAlignment alignment) override {
    shown_.push_back({text, caption, kind, widthLimit, alignment});
    return answer_;
  }

 private:
  std::vector<Shown>& shown_;
  MessageResult answer_;
};

TEST(MessageBox, RoutinesAskThePresenter) {
  std::vector<Shown> shown;
  setMessagePresenter(std::make_unique<Recorder>(shown, MessageResult::Yes));
  p_Aviso("Arquivo enviado");
  p_Aviso("Falhou", true);
  EXPECT_TRUE(f_Pergunta("Apagar?", "Confirmação"));
  setMessagePresenter(std::make_unique<Recorder>(shown, MessageResult::No));
  EXPECT_FALSE(f_Pergunta("Apagar?", "Confirmação"));
  // Resetting keeps the recorder from outliving shown and leaves the default presenter for later
  // tests.
  setMessagePresenter(nullptr);  // back to the headless box

  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].caption, "Atenção");
  EXPECT_EQ(shown[0].kind, MessageKind::Information);
  EXPECT_EQ(shown[0].alignment, MessageAlignment::Centre);
  EXPECT_EQ(shown[0].widthLimit, 322);
  EXPECT_EQ(shown[1].kind, MessageKind::Warning);
  EXPECT_EQ(shown[2].caption, "Confirmação");
  EXPECT_EQ(shown[2].kind, MessageKind::Question);
  EXPECT_EQ(shown[2].alignment, MessageAlignment::Left);
  EXPECT_EQ(shown[2].widthLimit, 322);
}

TEST(MessageBox, HeadlessAnswersAndLogs) {
  std::vector<std::string> lines;
  // Without the yes flag a question is answered No and other kinds Close; CR and LF each become a
  // space in the logged line.
  HeadlessMessageBox no([&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(no.show("Linha 1\r\nLinha 2", MessageKind::Question, "Pergunta", 322, MessageAlignment::Left),
            MessageResult::No);
  EXPECT_EQ(no.show("Pronto", MessageKind::Warning, "Atenção", 322, MessageAlignment::Centre), MessageResult::Close);
  HeadlessMessageBox yes({}, true);
  EXPECT_EQ(yes.show("?", MessageKind::Question, "", 322, MessageAlignment::Left), MessageResult::Yes);
  EXPECT_EQ(lines, (std::vector<std::string>{"Pergunta: Linha 1  Linha 2 [Não]", "Atenção: Pronto [Fechar]"}));

  EXPECT_FALSE(f_Pergunta("Continuar?", "x"));  // the default presenter says "Não"
}

TEST(MessageBox, Layout) {
  // Only the first metric changes between cases: 100 gives a width of 150, 40 falls to the 100
  // minimum, and 1000 is capped at the 322 limit.
  const MessageBoxMetrics m{100, 16, 60, 20, 40};
  // Short text: one and a half times its width, one line plus room.
  EXPECT_EQ(messageBoxSize(m, 322, 0), (MessageBoxSize{230, 150, 32, 72}));
  // Very short text: the minimum width.
  EXPECT_EQ(messageBoxSize({40, 16, 60, 20, 40}, 322, 0), (MessageBoxSize{180, 100, 32, 72}));
  // Long text wraps at the limit: trunc(1000 * 1.5 / 322) + 1 = 5 lines, and
  // two line breaks add three more.
  EXPECT_EQ(messageBoxSize({1000, 16, 60, 20, 40}, 322, 2), (MessageBoxSize{402, 322, 128, 168}));
}

}  // namespace
}  // namespace velmar
