// One windowed client per user and configuration: a second start's request
// reaches the running instance; a socket left by a dead instance is taken
// over; anything but "restore" is turned away; a socket folder that others
// could write to is refused.

#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <filesystem>

#include "../support/qt_app.h"
#include "../support/temp_folder.h"
#include "common/event_wait.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder, a socket folder path inside it that the fixture does not
// create, and an empty configuration file whose path keys the instance.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  test::TempFolder dir;
  std::string sockets = dir.path("sockets");
  std::string config = dir.write("cfg/VelmarCl.ini", "");
};

TEST_F(SingleInstanceTest, ASecondStartReachesTheRunningInstance) {
  SingleInstance first(config, sockets);
  int restores = 0;
  QObject::connect(&first, &SingleInstance::restoreRequested, [&] { ++restores; });
  ASSERT_TRUE(first.listen()) << first.error().toStdString();
  // After listen the socket folder exists with owner-only permissions.
  EXPECT_EQ(fs::status(sockets).permissions() & fs::perms::all, fs::perms::owner_all);

  // The same file named another way is the same configuration.
  fs::create_directory_symlink(dir.path() / "cfg", dir.path() / "alias");
  // Through the symlink and the ../. parts, this path names the first file, so the socket path is
  // the same. listen then fails because the first instance holds the socket. Each requestRestore
  // makes the first instance emit restoreRequested before it returns, since the count has risen by
  // the next line.
  SingleInstance second(dir.path("alias/../cfg/./VelmarCl.ini"), sockets);
  EXPECT_EQ(second.socketPath(), first.socketPath());
  EXPECT_FALSE(second.listen());
  EXPECT_TRUE(second.requestRestore());
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(second.requestRestore());
  EXPECT_EQ(restores, 2);

  // Another configuration is another instance.
  SingleInstance other(dir.write("cfg/Other.ini", ""), sockets);
  EXPECT_NE(other.socketPath(), first.socketPath());
  // No instance listens for Other.ini, so the request fails within the given limit and nothing is
  // counted.
  EXPECT_FALSE(other.requestRestore(500));
  EXPECT_EQ(restores, 2);
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadInstanceIsReplaced) {
  SingleInstance next(config, sockets);
  ASSERT_FALSE(next.socketPath().isEmpty());
  // A bound socket file that nobody listens on any more.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = next.socketPath().toStdString();
  // sun_path has a fixed size, so the path and its terminator must fit before strcpy.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::is_socket(path));

  // A leftover socket file is not taken for a running instance, so the request fails.
  EXPECT_FALSE(SingleInstance(config, sockets).requestRestore(500));
  int restores = 0;
  QObject::connect(&next, &SingleInstance::restoreRequested, [&] { ++restores; });
  // listen takes over the leftover file, and a request then reaches this instance.
  ASSERT_TRUE(next.listen()) << next.error().toStdString();
  EXPECT_TRUE(SingleInstance(config, sockets).requestRestore());
  EXPECT_EQ(restores, 1);
}

TEST_F(SingleInstanceTest, AnyOtherRequestIsIgnoredAndItsConnectionClosed) {
  SingleInstance running(config, sockets);
  int restores = 0;
  QObject::connect(&running, &SingleInstance::restoreRequested, [&] { ++restores; });
  ASSERT_TRUE(running.listen());
  // Each request is turned away: a wrong verb, a wrong case, extra words, and 200 bytes with no
  // line end. The connection is closed with no reply.
  for (const QByteArray& request : {QByteArray("quit\n"), QByteArray("RESTORE\n"), QByteArray("restore now\n"),
                                    QByteArray(200, 'r')}) {
    SCOPED_TRACE(request.left(20).toStdString());
    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }, 2000));
    peer.write(request);
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(peer.readAll(), QByteArray());
  }
  EXPECT_EQ(restores, 0);
  // The instance still answers the one request.
  EXPECT_TRUE(SingleInstance(config, sockets).requestRestore());
  EXPECT_EQ(restores, 1);
}

TEST_F(SingleInstanceTest, AFolderOthersCouldUseIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // elsewhere is owner-only, so the link case is refused for being a link and not for its target's
  // mode.
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  const Case cases[] = {
      {"open to the group", [](const fs::path& p) { fs::create_directory(p), ::chmod(p.c_str(), 0770); }},
      {"open to everyone", [](const fs::path& p) { fs::create_directory(p), ::chmod(p.c_str(), 01777); }},
      {"a link", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); }},
      {"another user's", [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         if (::chown(p.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give away";
       }},
      {"a file", [](const fs::path& p) { test::writeFile(p, ""); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a folder of its own, s0 to s4.
    const fs::path folder = dir.path() / ("s" + std::to_string(n++));
    c.make(folder);
    SingleInstance instance(config, folder.string());
    // A refused folder leaves the socket path empty and an error text set, and both listen and
    // requestRestore fail.
    EXPECT_TRUE(instance.socketPath().isEmpty());
    EXPECT_FALSE(instance.error().isEmpty());
    EXPECT_FALSE(instance.listen());
    EXPECT_FALSE(instance.requestRestore(200));
  }
  // Nothing was created through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SingleInstanceTest, TheUsersFolderIsUnderTheRuntimeFolderWhenSet) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", dir.path("run").c_str(), 1);
  fs::create_directory(dir.path() / "run");
  std::string reason;
  // With XDG_RUNTIME_DIR set, the folder is velmarcl under it, and the call creates it; the chmod
  // below needs it to exist.
  EXPECT_EQ(SingleInstance::f_PastaSoquetes(&reason), dir.path("run/velmarcl"));
  ::chmod(dir.path("run/velmarcl").c_str(), 0755);
  // Once the folder is open to others, it is refused: the result is empty and the reason is filled
  // in.
  EXPECT_EQ(SingleInstance::f_PastaSoquetes(&reason), "");
  EXPECT_NE(reason, "");
  if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmar
