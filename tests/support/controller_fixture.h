/*
 * Builds a SessionController whose configuration file, folders and logs all live in a fresh folder
 * under /tmp, with its presenter and beep routed to members of the fixture. The `adjust` callback
 * edits the setup before the controller is made. The connection fields and log settings are
 * applied to the built controller afterwards, so they win over anything `adjust` set.
 * SignalRecorder attaches one lambda per controller signal, each appending a short text to
 * `events`. `find` and `all` then query that list in arrival order.
 */
#pragma once
// A session controller wired the way the programs wire it, with its
// configuration and logs in a private folder, pointed at 127.0.0.1:port; and
// a recorder of its signals, one text per signal in the order they came.

#include <stdlib.h>

#include <QObject>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "exchange_server.h"
#include "qt_app.h"
#include "config/client_configuration.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "session_fixture.h"

namespace velmar::test {

class ControllerSession {
 public:
  // `adjust`: changes to the setup before the controller is made.
  explicit ControllerSession(int port, const std::function<void(SessionSetup&)>& adjust = {}) {
    qtApp();
    char tmpl[] = "/tmp/velmar_controller_XXXXXX";
    // mkdtemp replaces the six X's of `tmpl` in place, and `root` copies the resulting name while
    // `tmpl` is still alive.
    root = ::mkdtemp(tmpl);
    SessionSetup setup;
    setup.configFile = (root / "VelmarCl.ini").string();
    setup.folders.temporaria = (root / "tmp").string();
    setup.folders.dadosLocais = (root / "data").string();
    // Both lambdas capture `this`, so the controller reports into this object's `presenter` and
    // `beeps`.
    setup.presenter = [this]() -> MessagePresenter& { return presenter; };
    setup.beep = [this] { ++beeps; };
    setup.programVersion = {1, 2, 3, 4};
    if (adjust) adjust(setup);
    controller = std::make_unique<SessionController>(std::move(setup));
    // These fields are written through config() after construction, so they override both the
    // configuration file and `adjust`.
    T_RegCfgCliente& cfg = controller->config().v_RegCfgCliente;
    cfg.v_Servidor = "127.0.0.1";
    cfg.v_PortaTcp = std::to_string(port);
    cfg.v_TimeOutRx = 10;
    cfg.v_TipoConexao = ConexaoRede;
    cfg.v_UsarProxy = 0;
    cfg.v_ProtTransp = pt_Velmarion;
    cfg.v_MostrarLogonOk = false;
    LogSettings logs;
    logs.v_LogErros = true;
    logs.v_ArqErros = (root / "erros.log").string();
    logs.v_LogEventos = true;
    logs.v_ArqEventos = (root / "eventos.log").string();
    logs.v_GeraLogRx = true;
    logs.v_ArqLogRx = (root / "recepcao.log").string();
    controller->logs().setSettings(logs);
  }
  ~ControllerSession() {
    // The controller goes first, so it stops writing its logs before the folder holding them is
    // removed.
    controller.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  bool logon(const char* user, const char* password) {
    return controller->logon(user, password, ExchangeServer::kContext);
  }
  std::string errorLog() const { return read(root / "erros.log"); }
  std::string receptionLog() const { return read(root / "recepcao.log"); }

  RecordingPresenter presenter;
  int beeps = 0;
  std::filesystem::path root;
  std::unique_ptr<SessionController> controller;

 private:
  // A missing file leaves the stream failed and the iterator range empty, so the result is "".
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// "connection:Connecting", "logon:1", "start:2002", "end:2002:0",
// "error:11", "caption:<text>", "progress:<percent>", "polled:1",
// "refused:<name>".
class SignalRecorder {
 public:
  explicit SignalRecorder(SessionController& c) {
    using C = SessionController;
    // Each connection has no receiver object, so it stays attached until the controller is
    // destroyed.
    QObject::connect(&c, &C::connectionStateChanged, [this](C::ConnectionState s) {
      events.push_back(std::string("connection:") +
                       (s == C::ConnectionState::Connected    ? "Connected"
                        : s == C::ConnectionState::Connecting ? "Connecting"
                                                              : "Disconnected"));
    });
    QObject::connect(&c, &C::logonChanged, [this](bool on) { events.push_back(on ? "logon:1" : "logon:0"); });
    QObject::connect(&c, &C::transactionStarted,
                     [this](int code) { events.push_back("start:" + std::to_string(code)); });
    QObject::connect(&c, &C::transactionEnded, [this](int code, int erro) {
      events.push_back("end:" + std::to_string(code) + ":" + std::to_string(erro));
    });
    QObject::connect(&c, &C::errorOccurred,
                     [this](int code, const QString&) { events.push_back("error:" + std::to_string(code)); });
    QObject::connect(&c, &C::progressCaption,
                     [this](const QString& t) { events.push_back("caption:" + t.toStdString()); });
    QObject::connect(&c, &C::progress,
                     [this](const ProgressReport& r) { events.push_back("progress:" + std::to_string(r.percent)); });
    QObject::connect(&c, &C::newFilesPolled, [this](bool w) { events.push_back(w ? "polled:1" : "polled:0"); });
    QObject::connect(&c, &C::commandRefused,
                     [this](const QString& name) { events.push_back("refused:" + name.toStdString()); });
  }

  // Position of the first event equal to `e` (or starting with it, for a
  // prefix ending in ':'), from `from` on; -1 when none.
  long find(const std::string& e, long from = 0) const {
    // A negative `from` is clamped to 0.
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0L)); i < events.size(); ++i)
      if (events[i] == e || (e.back() == ':' && events[i].rfind(e, 0) == 0)) return static_cast<long>(i);
    return -1;
  }
  std::string all() const {
    std::string s;
    // Every event is followed by a space, the last included, e.g. "logon:1 start:2002 ".
    for (const std::string& e : events) s += e + " ";
    return s;
  }

  std::vector<std::string> events;
};

}  // namespace velmar::test
