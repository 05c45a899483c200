/*
 * Runs the server until SIGTERM or SIGINT. The handler writes a byte into a pipe; a
 * QSocketNotifier on the pipe's read end quits the Qt event loop, and shutdown runs after exec
 * returns. Aging runs once at start and then on a 24-hour QTimer, through a Store of its own, with
 * every line going to the timestamped log.
 */
#include "server/serve_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include "common/date_time.h"
#include "server/file_aging.h"
#include "server/server_command_line.h"
#include "server/store.h"

namespace velmar::server {

namespace {

// Read and write ends of the stop pipe. They are only valid from the pipe2 call in runServe until
// the close calls after the loop ends.
int g_SignalPipe[2] = {-1, -1};

// Writes a single byte, an async-signal-safe call, and saves and restores errno so the interrupted
// code sees it unchanged. The write end is non-blocking, so a full pipe cannot hang the handler.
extern "C" void onStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_SignalPipe[1], &byte, 1);
  errno = saved;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  // Gives local time as "YYYY-MM-DD HH:MM:SS " with a trailing space, to sit before the log text.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
  return text;
}

}  // namespace

int runServe(const std::filesystem::path& dataDir, ServeOptions options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<QCoreApplication> ownApp;
  if (!QCoreApplication::instance()) {
    // Qt keeps references to argc and argv for the life of the application, so they are static.
    static int argc = 1;
    static char name[] = "velmar-server";
    static char* argv[] = {name, nullptr};
    ownApp = std::make_unique<QCoreApplication>(argc, argv);
  }
  ::signal(SIGPIPE, SIG_IGN);

  auto log = [&err](const std::string& line) {
    // One write per line, so lines of a busy server do not interleave.
    err << (timestamp() + line + "\n") << std::flush;
  };

  const bool faults = options.faults.enabled;
  auto server = std::make_unique<ExchangeServer>(dataDir, options, log);
  out << "listening on " << options.address << ":" << server->port() << std::endl;
  log("serving " + dataDir.string() + " on " + options.address + ":" + std::to_string(server->port()) +
      (faults ? " with test faults enabled" : ""));

  // Opened only after the server is up and its port announced, so a failing pipe2 throws out of
  // runServe with the server already built.
  if (::pipe2(g_SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  QSocketNotifier stopNotifier(g_SignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  // Files age when serving starts and once a day after.
  Store agingStore(dataDir);
  auto age = [&agingStore, &log] {
    try {
      const AgingResult r = ageFiles(agingStore, nowDateTime());
      if (r.madeOld || r.purged || r.discarded)
        log("aging: " + std::to_string(r.madeOld) + " deliveries old, " + std::to_string(r.purged) +
            " in purge, " + std::to_string(r.discarded) + " files without data");
    } catch (const std::exception& e) {
      log(std::string("aging failed: ") + e.what());
    }
  };
  age();
  QTimer daily;
  QObject::connect(&daily, &QTimer::timeout, age);
  daily.start(std::chrono::hours(24));

  QCoreApplication::exec();
  daily.stop();

  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  stopNotifier.setEnabled(false);
  ::close(g_SignalPipe[0]);
  ::close(g_SignalPipe[1]);
  log("stopping with " + std::to_string(server->connectionCount()) + " connections open");
  // Deleting the server here, while the application object still exists, lets the posted
  // DeferredDelete events then be delivered.
  server.reset();
  // Connections closed just before the stop are still waiting to be deleted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return c_ExitOk;
}

}  // namespace velmar::server
