#pragma once
// A message presenter for tests that records every text shown and answers
// questions from a queue (No once the queue is empty).

#include <deque>
#include <string>
#include <vector>

#include "common/message_box.h"

namespace velmar::test {

class ScriptedBoxes : public MessagePresenter {
 public:
  MessageResult show(const std::string& text, MessageKind kind, const std::string&, int, MessageAlignment) override {
    shown.push_back(text);
    if (kind != MessageKind::Question) return MessageResult::Close;
    bool yes = false;
    if (!answers.empty()) {
      yes = answers.front();
      answers.pop_front();
    }
    return yes ? MessageResult::Yes : MessageResult::No;
  }
  std::deque<bool> answers;
  std::vector<std::string> shown;
};

}  // namespace velmar::test
