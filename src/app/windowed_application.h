#pragma once
// The windowed program's application object: the handler of every exception
// that escapes an event. While the program closes it ends the process at
// once (quietly when minimised); at any other time it tells the user (or
// the script's error) and writes the error log.

#include <QApplication>

#include <functional>
#include <string>

namespace velmar {

class WindowedApplication : public QApplication {
 public:
  WindowedApplication(int& argc, char** argv);

  struct Handler {
    std::function<bool()> closing;    // the main window is closing
    std::function<bool()> minimised;  // the main window is minimised
    std::function<void(const std::string&)> report;  // box or script error
    std::function<void(const std::string&)> logError;
  };
  void setHandler(Handler handler) { v_Handler = std::move(handler); }

  bool notify(QObject* receiver, QEvent* event) override;

  // What the handler does with an exception's text.
  void handle(const std::string& what);

 private:
  Handler v_Handler;
};

}  // namespace velmar
