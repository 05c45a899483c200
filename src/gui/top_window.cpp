#include "gui/top_window.h"

#include <algorithm>
#include <vector>

namespace velmar {
namespace {

QPointer<QWidget>& mainWindow() {
  static QPointer<QWidget> main;
  return main;
}

std::vector<QPointer<QWidget>>& stack() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

}  // namespace

QWidget* TopWindow::current() {
  auto& s = stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if (*it) return *it;
  return mainWindow();
}

void TopWindow::setMain(QWidget* main) { mainWindow() = main; }

TopWindowScope::TopWindowScope(QWidget* window) : v_Window(window) { stack().push_back(v_Window); }

TopWindowScope::~TopWindowScope() {
  auto& s = stack();
  // The last entry that is this window (a window gone meanwhile is a null
  // entry, dropped with it).
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (*it == v_Window) {
      s.erase(std::next(it).base());
      break;
    }
  }
  s.erase(std::remove_if(s.begin(), s.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }), s.end());
}

}  // namespace velmar
