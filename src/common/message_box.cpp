/*
 * Routes every modal message through one replaceable presenter. p_Aviso and f_Pergunta fix the
 * kind, caption, width limit and alignment, then call f_MensagemModal, which hands the box to the
 * installed presenter. Until setMessagePresenter installs another, a HeadlessMessageBox with no
 * log that answers "Não" serves.
 */
#include "common/message_box.h"

#include "common/text_routines.h"

namespace velmar {
namespace {

// A function-local static, so the default presenter exists on first use whatever the order of
// static initialisation.
std::unique_ptr<MessagePresenter>& presenterSlot() {
  static std::unique_ptr<MessagePresenter> presenter = std::make_unique<HeadlessMessageBox>();
  return presenter;
}

constexpr int kWidthLimit = 322;

}  // namespace

MessagePresenter& messagePresenter() { return *presenterSlot(); }

void setMessagePresenter(std::unique_ptr<MessagePresenter> presenter) {
  // A null presenter puts a fresh headless one back, so messagePresenter never dereferences null.
  presenterSlot() = presenter ? std::move(presenter) : std::make_unique<HeadlessMessageBox>();
}

MessageResult f_MensagemModal(const std::string& text, MessageKind kind, const std::string& caption, int widthLimit,
                              MessageAlignment alignment) {
  return messagePresenter().show(text, kind, caption, widthLimit, alignment);
}

void p_Aviso(const std::string& text, bool warning) {
  f_MensagemModal(text, warning ? MessageKind::Warning : MessageKind::Information, "Atenção", kWidthLimit,
                  MessageAlignment::Centre);
}

bool f_Pergunta(const std::string& text, const std::string& caption) {
  return f_MensagemModal(text, MessageKind::Question, caption, kWidthLimit, MessageAlignment::Left) ==
         MessageResult::Yes;
}

HeadlessMessageBox::HeadlessMessageBox(Log log, bool questionAnswer)
    : log_(std::move(log)), questionAnswer_(questionAnswer) {}

MessageResult HeadlessMessageBox::show(const std::string& text, MessageKind kind, const std::string& caption,
                                       int /*widthLimit*/, MessageAlignment /*alignment*/) {
  // Boxes that are not questions have only a close button to press; without a window, width and
  // alignment do not matter.
  MessageResult result = MessageResult::Close;
  const char* answer = "Fechar";
  if (kind == MessageKind::Question) {
    result = questionAnswer_ ? MessageResult::Yes : MessageResult::No;
    answer = questionAnswer_ ? "Sim" : "Não";
  }
  if (log_) {
    // One log line per box: line breaks of the text become spaces.
    log_(caption + ": " + f_TrocaControles(text, " ") + " [" + answer + "]");
  }
  return result;
}

}  // namespace velmar
