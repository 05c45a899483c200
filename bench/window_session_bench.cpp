// Figures of the windowed client against a real exchange server started
// here.
//  - From process start to the status bar showing the logged-on user
//    (velmarcl --exit-when-logged-on, "/ID:" with the password on a pipe),
//    beside the headless logon program (velmar-logon) on the same server in
//    the same run: medians of interleaved runs.
//  - One file sent and received (ANA to BRUNO) with the transfer windows
//    shown on the offscreen platform and a display refresh each second,
//    against the same with no window: the headless time ÷ the windowed one
//    (higher is better; 1.0 is no cost).
//  - The longest gap of a 20 ms timer of the main window's thread during the
//    windowed transfer (compression, flushes and expansion included), and
//    the longest gap while idle, printed beside it.
//   window_session_bench --corpus DIR --mode quick|full --scratch DIR
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/child_process.h"
#include "../tests/support/command_output.h"
#include "../tests/support/controller_fixture.h"
#include "../tests/support/exchange_server.h"
#include "bench_options.h"
#include "common/event_wait.h"
#include "gui/top_window.h"
#include "gui/transfer_window.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"

namespace {

namespace fs = std::filesystem;
using velmar::test::ControllerSession;
using velmar::test::ExchangeServer;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void startToLoggedOn(const ExchangeServer& server, const fs::path& scratch, int runs) {
  const fs::path build = VELMAR_BUILD_DIR;
  const fs::path home = scratch / "window_session_home";
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path config = home / "ana.ini";
  // The configuration the server prints for ANA.
  bool ok = velmar::test::runCommand(ExchangeServer::program().string() + " --data '" + server.dataDir().string() +
                                     "' client-config " + ExchangeServer::kContext + " " + ExchangeServer::kAdmin +
                                     " --server 127.0.0.1:" + std::to_string(server.port()) + " > '" +
                                     config.string() + "'")
                .status == 0;
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + (home / "share").string(),
                                        "XDG_CACHE_HOME=" + (home / "cache").string(),
                                        "XDG_RUNTIME_DIR=" + (home / "run").string()};
  const std::string password = std::string(ExchangeServer::kAdminPassword) + "\n";
  std::vector<double> windowed, headless;
  const std::vector<std::string> windowedStart = {
      (build / "src/app/velmarcl").string(), "/C:" + config.string(),
      std::string("/ID:") + ExchangeServer::kAdmin + ",," + ExchangeServer::kContext, "--exit-when-logged-on"};
  const std::vector<std::string> headlessLogon = {(build / "src/app/velmar-logon").string(),
                                                  "--server",
                                                  "127.0.0.1",
                                                  "--port",
                                                  std::to_string(server.port()),
                                                  ExchangeServer::kAdmin,
                                                  ExchangeServer::kContext};
  // Milliseconds from start to end of one run; `ok` goes false when it fails.
  auto timed = [&](const std::vector<std::string>& args) {
    const auto t0 = std::chrono::steady_clock::now();
    ok = velmar::test::ChildProcess(args, env, password).wait() == 0 && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    windowed.push_back(timed(windowedStart));
    headless.push_back(timed(headlessLogon));
  }
  std::printf("LATENCY_MS start_to_logged_on %.1f\n", median(windowed));
  std::printf("LATENCY_MS headless_logon %.1f\n", median(headless));
  std::printf("CHECK start_to_logged_on %s\n", ok ? "ok" : "failed");
}

// The longest gap between ticks of a 20 ms timer while it runs.
class StallMeter {
 public:
  StallMeter() {
    QObject::connect(&v_Timer, &QTimer::timeout, [this] {
      const qint64 now = v_Clock.elapsed();
      v_Max = std::max(v_Max, now - v_Last);
      v_Last = now;
    });
  }
  void start() {
    v_Max = 0;
    v_Clock.start();
    v_Last = 0;
    v_Timer.start(20);
  }
  qint64 stop() {
    v_Timer.stop();
    return std::max(v_Max, v_Clock.elapsed() - v_Last);
  }

 private:
  QTimer v_Timer;
  QElapsedTimer v_Clock;
  qint64 v_Last = 0;
  qint64 v_Max = 0;
};

struct RoundTrip {
  double seconds = 0;
  qint64 stallMs = 0;  // the longest gap of the meter during it
  bool ok = false;
};

// ANA sends `file` to BRUNO, BRUNO receives it; with `windows`, each side's
// transfer window shows.
RoundTrip sendAndReceive(const ExchangeServer& server, const fs::path& file, const fs::path& into, bool windows,
                         StallMeter* meter = nullptr) {
  using namespace velmar;
  ControllerSession ana(server.port());
  ControllerSession bruno(server.port());
  SessionTransfers anaTransfers(*ana.controller);
  SessionTransfers brunoTransfers(*bruno.controller);
  std::unique_ptr<TransferWindow> anaWindow, brunoWindow;
  if (windows) {
    anaWindow = installTransferWindow(anaTransfers, *ana.controller);
    brunoWindow = installTransferWindow(brunoTransfers, *bruno.controller);
  }
  RoundTrip r;
  if (!ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword) ||
      !bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) {
    std::fprintf(stderr, "window_session_bench: the logon failed %s %s\n", ana.errorLog().c_str(),
                 bruno.errorLog().c_str());
    return r;
  }
  if (meter) meter->start();
  const auto t0 = std::chrono::steady_clock::now();
  SendRequest request;
  request.path = file.string();
  request.subject = "bench";
  request.addressees = {ExchangeServer::kUser};
  const velmar::SendOutcome sent = sendFile(*ana.controller, request);
  if (sent.code != 0) {
    std::fprintf(stderr, "window_session_bench: sending failed (%d) %s\n", sent.code, ana.errorLog().c_str());
    return r;
  }
  InboxModel inbox;
  t_FiltrosConsulta filters;
  filters.v_Destinatario = ExchangeServer::kUser;
  std::optional<velmar::ErrorValue> error;
  for (int attempt = 0; attempt < 50 && !error && inbox.rowCount() == 0; ++attempt) {
    if (attempt > 0) velmar::waitUntil([] { return false; }, 100);
    error = queryInbox(*bruno.controller, filters, inbox);
  }
  if (error || inbox.rowCount() == 0) {
    std::fprintf(stderr, "window_session_bench: the inbox query failed: %s\n",
                 error ? error->v_Descricao.c_str() : "no rows");
    return r;
  }
  fs::remove_all(into);
  const ReceiveOutcome received =
      receiveFile(*bruno.controller, inbox, inbox.entry(inbox.rowCount() - 1).v_IsnArquivo, into.string(), rxe_Sequencia);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (meter) r.stallMs = meter->stop();
  r.ok = received.code == 0 && fs::file_size(received.path) == fs::file_size(file);
  if (!r.ok) std::fprintf(stderr, "window_session_bench: receiving failed (%d) %s\n", received.code, bruno.errorLog().c_str());
  return r;
}

// Half compressible text, half random bytes, so that the compressor and
// the wire both work; `seed` makes each file its own.
void writePayload(const fs::path& file, std::uint64_t bytes, unsigned seed) {
  std::ofstream out(file, std::ios::binary);
  std::mt19937_64 random(seed);
  std::string block(1 << 20, '\0');
  for (std::uint64_t done = 0; done < bytes; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(&block[i], &v, 8);
    }
    if ((done >> 20) % 2 == 0)
      for (std::size_t i = 0; i < block.size() / 2; ++i) block[i] = "Velmarion relatorio mensal "[i % 27];
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - done)));
  }
}

void transfers(const ExchangeServer& server, const fs::path& scratch, std::uint64_t bytes) {
  const fs::path headlessFile = scratch / "window_session_headless.bin";
  const fs::path windowedFile = scratch / "window_session_windowed.bin";
  writePayload(headlessFile, bytes, 7);
  writePayload(windowedFile, bytes, 8);
  StallMeter meter;
  meter.start();
  velmar::waitUntil([] { return false; }, 500);
  const qint64 idle = meter.stop();

  const RoundTrip headless = sendAndReceive(server, headlessFile, scratch / "window_session_rx_headless", false);
  const RoundTrip windowed = sendAndReceive(server, windowedFile, scratch / "window_session_rx_windowed", true, &meter);
  const qint64 stall = windowed.stallMs;
  if (headless.ok && windowed.ok) std::printf("RATIO transfer_windowed_vs_headless %.2f\n", headless.seconds / windowed.seconds);
  std::printf("LATENCY_MS ui_stall_max_transfer %lld\n", static_cast<long long>(stall));
  std::printf("LATENCY_MS ui_stall_max_idle %lld\n", static_cast<long long>(idle));
  std::printf("CHECK transfer_windowed_vs_headless %s\n", headless.ok && windowed.ok ? "ok" : "failed");
  fs::remove(headlessFile);
  fs::remove(windowedFile);
  fs::remove_all(scratch / "window_session_rx_headless");
  fs::remove_all(scratch / "window_session_rx_windowed");
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "window_session_bench");
  if (!options) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ExchangeServer server;
  const fs::path scratch = fs::absolute(options->scratch);
  startToLoggedOn(server, scratch, options->quick ? 3 : 15);
  transfers(server, scratch, options->quick ? (4ull << 20) : (256ull << 20));
  return 0;
}
