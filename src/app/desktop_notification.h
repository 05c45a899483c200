#pragma once
// Desktop notifications through the notification service of the session bus
// (org.freedesktop.Notifications). Where there is no bus or no service,
// nothing is shown and nothing waits: a notification is a courtesy, never a
// condition of the program's work.

#include <QDBusConnection>
#include <QString>

namespace velmar {

class DesktopNotification {
 public:
  // `bus`: the session bus by default; tests give a private one.
  explicit DesktopNotification(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QString applicationName = QStringLiteral("Velmarion Cliente"),
                               QString icon = QStringLiteral("velmarcl"));

  // Whether the notification service is on the bus (asked with a short
  // timeout).
  bool available() const;

  // Shows `title` and `body` for `expireMs` milliseconds (-1: the service's
  // default). The call is sent without waiting for its answer. False,
  // having sent nothing, when the service is not there.
  bool f_Notifica(const QString& title, const QString& body, int expireMs = -1) const;

 private:
  QDBusConnection bus_;
  QString applicationName_;
  QString icon_;
};

}  // namespace velmar
