#pragma once
// Modal message boxes as an interface: the windowed program installs an
// implementation that shows real boxes; headless runs (tests, unattended
// scripts, the server) use HeadlessMessageBox, which answers without asking.

#include <functional>
#include <memory>
#include <string>

namespace velmar {

enum class MessageKind { Warning, Information, Question };
enum class MessageAlignment { Left, Centre };
enum class MessageResult { Close, Yes, No };

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows `text` (UTF-8) under `caption` and returns the pressed button.
  // `widthLimit` is the label width, in pixels, beyond which text wraps.
  virtual MessageResult show(const std::string& text, MessageKind kind,
                             const std::string& caption, int widthLimit,
                             MessageAlignment alignment) = 0;
};

// The presenter used by f_MensagemModal, p_Aviso and f_Pergunta. Starts as a
// HeadlessMessageBox; the windowed program replaces it at start.
MessagePresenter& messagePresenter();
void setMessagePresenter(std::unique_ptr<MessagePresenter> presenter);

MessageResult f_MensagemModal(const std::string& text, MessageKind kind,
                              const std::string& caption, int widthLimit,
                              MessageAlignment alignment);
// Information (or, with `warning`, warning) box with caption "Atenção".
void p_Aviso(const std::string& text, bool warning = false);
// Question box; true when the answer is "Sim".
bool f_Pergunta(const std::string& text, const std::string& caption);

// Answers every box without a window: questions get `questionAnswer`
// ("Não" unless told otherwise), other boxes are closed. Each box and the
// answer given are passed to `log` when one is set.
class HeadlessMessageBox : public MessagePresenter {
 public:
  using Log = std::function<void(const std::string& line)>;
  explicit HeadlessMessageBox(Log log = {}, bool questionAnswer = false);
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption,
                     int widthLimit, MessageAlignment alignment) override;

 private:
  Log log_;
  bool questionAnswer_;
};

}  // namespace velmar
