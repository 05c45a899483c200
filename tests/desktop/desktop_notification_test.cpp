// Desktop notifications: delivered to the notification service of a real
// (private) session bus with what the user should read; with no bus or no
// service, nothing is sent and nothing waits.

#include "app/desktop_notification.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "../support/qt_app.h"
#include "../support/temp_folder.h"
#include "common/event_wait.h"

namespace velmar {
namespace {

// The notification service's side: records each call and answers it.
class NotificationService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    connection.send(message.createReply(QVariantList{1u}));
    return true;
  }
  std::vector<QDBusMessage> calls;
};

// A bus daemon of its own for the test, ended with it.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    address = "unix:path=" + QString::fromStdString(dir.path("bus"));
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }, 10000)) << "the bus daemon did not start";
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("client");
    if (daemon.state() != QProcess::NotRunning) {
      daemon.terminate();
      daemon.waitForFinished(5000);
    }
  }

  test::TempFolder dir;
  QString address;
  QProcess daemon;
};

TEST_F(PrivateBus, TheServiceReceivesTheNotification) {
  QDBusConnection client = QDBusConnection::connectToBus(address, "client");
  ASSERT_TRUE(client.isConnected());
  DesktopNotification notification(client);
  // The bus is there, the service is not yet: nothing is sent.
  EXPECT_FALSE(notification.available());
  EXPECT_FALSE(notification.f_Notifica("Novos arquivos", "nothing"));

  QDBusConnection service = QDBusConnection::connectToBus(address, "service");
  NotificationService fake;
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &fake));
  ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

  EXPECT_TRUE(notification.available());
  ASSERT_TRUE(notification.f_Notifica("Novos arquivos na caixa de entrada", "Há arquivo disponível", 5000));
  ASSERT_TRUE(waitUntil([&] { return !fake.calls.empty(); }, 5000));
  const QDBusMessage& call = fake.calls.front();
  EXPECT_EQ(call.interface(), "org.freedesktop.Notifications");
  EXPECT_EQ(call.member(), "Notify");
  const QVariantList args = call.arguments();
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), "Velmarion Cliente");
  EXPECT_EQ(args[2].toString(), "velmarcl");
  EXPECT_EQ(args[3].toString(), "Novos arquivos na caixa de entrada");
  EXPECT_EQ(args[4].toString(), "Há arquivo disponível");
  EXPECT_EQ(args[7].toInt(), 5000);
  service.unregisterObject("/org/freedesktop/Notifications");
}

TEST(DesktopNotificationTest, WithoutABusNothingIsSentAndNothingWaits) {
  test::qtApp();
  test::TempFolder dir;
  const QString nowhere = "unix:path=" + QString::fromStdString(dir.path("no-bus"));
  QElapsedTimer clock;
  clock.start();
  DesktopNotification notification(QDBusConnection::connectToBus(nowhere, "nowhere"));
  EXPECT_FALSE(notification.available());
  EXPECT_FALSE(notification.f_Notifica("title", "body"));
  QDBusConnection::disconnectFromBus("nowhere");
  // The session bus itself, named where there is none.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.toUtf8().constData(), 1);
  EXPECT_FALSE(DesktopNotification().f_Notifica("title", "body"));
  EXPECT_LT(clock.elapsed(), 1000);
}

}  // namespace
}  // namespace velmar
