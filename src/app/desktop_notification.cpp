/*
 * Sends desktop notifications as raw D-Bus method calls. available asks the bus daemon whether the
 * notification service name has an owner, blocking for at most half a second. f_Notifica runs that
 * check before every notification, then sends Notify without waiting for a reply.
 */
#include "app/desktop_notification.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace velmar {
namespace {

constexpr auto c_Servico = "org.freedesktop.Notifications";
constexpr int c_EsperaBarramentoMs = 500;

}  // namespace

DesktopNotification::DesktopNotification(QDBusConnection bus, QString applicationName, QString icon)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)), icon_(std::move(icon)) {}

bool DesktopNotification::available() const {
  if (!bus_.isConnected()) return false;
  QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner");
  ask << QString::fromLatin1(c_Servico);
  const QDBusMessage answer = bus_.call(ask, QDBus::Block, c_EsperaBarramentoMs);
  return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
         answer.arguments().constFirst().toBool();
}

bool DesktopNotification::f_Notifica(const QString& title, const QString& body, int expireMs) const {
  if (!available()) return false;
  QDBusMessage notify = QDBusMessage::createMethodCall(c_Servico, "/org/freedesktop/Notifications",
                                                       c_Servico, "Notify");
  // Notify's arguments, in order: application name, replaces-id 0 for a new notification, icon,
  // summary, body, no actions, no hints, timeout.
  notify << applicationName_ << 0u << icon_ << title << body << QStringList() << QVariantMap() << expireMs;
  return bus_.send(notify);
}

}  // namespace velmar
