#pragma once
// One windowed client per user and configuration: a plain second start asks
// the running instance to restore its window, and ends.
//
// The running instance listens on a local socket in a private folder of the
// user ($XDG_RUNTIME_DIR/velmarcl when that variable is set, else
// $XDG_CACHE_HOME/velmarcl), named after the configuration file's canonical
// path. A folder that is a link, belongs to someone else or lets anyone else
// in is refused: nobody else can put a socket there. A connection from
// another user is closed unheard, and so is one that asks anything but
// "restore".

#include <QObject>
#include <QString>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace velmar {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The one request: a line "restore", answered "ok".
  static constexpr const char* c_PedidoRestaurar = "restore";

  // `configFile`: the configuration file in use. `socketFolder` replaces the
  // per-user folder (tests); it is made, mode 0700, when missing.
  explicit SingleInstance(const std::string& configFile, const std::string& socketFolder = {},
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // The per-user folder for the sockets: made (mode 0700) when missing.
  // Empty, with the reason in `reason`, when it cannot be used.
  static std::string f_PastaSoquetes(std::string* reason = nullptr);

  // The socket's full name; empty when the folder was refused (`error()`
  // tells why).
  const QString& socketPath() const { return path_; }
  const QString& error() const { return error_; }

  // Starts listening. A socket left by an instance that died is replaced.
  // False when another instance is listening or the folder was refused.
  bool listen();
  bool listening() const;

  // Asks the instance that listens to restore its window. True when it
  // confirmed within `timeoutMs` (events keep running meanwhile, so an
  // instance in this same thread is served too).
  bool requestRestore(int timeoutMs = 3000);

 signals:
  // A second start asked for the window: restore it when minimised, else
  // bring it to the front.
  void restoreRequested();

 private:
  void serve(QLocalSocket* socket);

  QString path_;
  QString error_;
  QLocalServer* server_ = nullptr;
};

}  // namespace velmar
