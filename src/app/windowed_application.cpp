/*
 * Catches each exception that escapes the dispatch of an event and passes its text to handle,
 * which ends the process while the main window closes or else reports and logs it through
 * whichever handler callbacks are set.
 */
#include "app/windowed_application.h"

#include <cstdlib>
#include <exception>

namespace velmar {

WindowedApplication::WindowedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool WindowedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    handle(e.what());
  } catch (...) {
    handle("exce\u00E7\u00E3o desconhecida");
  }
  // A caught exception makes the event count as not handled.
  return false;
}

void WindowedApplication::handle(const std::string& what) {
  if (v_Handler.closing && v_Handler.closing()) {
    // Closing: nothing is told any more.
    if (v_Handler.minimised && v_Handler.minimised()) return;
    // _Exit skips destructors and atexit handlers, so nothing more runs.
    std::_Exit(EXIT_FAILURE);
  }
  if (v_Handler.report) v_Handler.report("Erro em VelmarCl.Exe. Contacte a Orv Sistemas Zare (" + what + ")");
  if (v_Handler.logError) v_Handler.logError("Erro na aplica\u00E7\u00E3o VelmarCl:" + what);
}

}  // namespace velmar
