#pragma once
// The small notice shown while a long step runs without its own progress
// ("Compactando: <name>...", "Validando <name>...", "Aguarde..."). The core
// only says what it waits for; a window shows it, a headless run shows
// nothing.

#include <string>

namespace velmar {

class WaitNotice {
 public:
  virtual ~WaitNotice() = default;
  // Shows `text` (replacing what was shown) until hide.
  virtual void show(const std::string& text) = 0;
  virtual void hide() = 0;
};

// Shows a text for the lifetime of the scope.
class WaitNoticeScope {
 public:
  WaitNoticeScope(WaitNotice* notice, const std::string& text) : v_Notice(notice) {
    if (v_Notice) v_Notice->show(text);
  }
  ~WaitNoticeScope() {
    if (v_Notice) v_Notice->hide();
  }
  WaitNoticeScope(const WaitNoticeScope&) = delete;
  WaitNoticeScope& operator=(const WaitNoticeScope&) = delete;

 private:
  WaitNotice* v_Notice;
};

}  // namespace velmar
