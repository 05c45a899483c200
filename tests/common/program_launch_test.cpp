/*
 * Tests the launch helpers: f_ExecutaEEspera starts a program without a shell and waits, returning
 * 0 or an errno value and giving the exit code through its last argument; f_ExecutaPrograma starts
 * without waiting; f_AbreDocumento hands a document to the xdg-open found in PATH, or runs a
 * program with parameters. The second argument of the waiting call is the working folder and the
 * third a pump called during the wait.
 */
#include "common/program_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "common/file_routines.h"
#include "../support/poll_until.h"
#include "../support/temp_folder.h"

namespace velmar {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class ProgramLaunch : public ::testing::Test, protected test::TempFolder {
 protected:
  // Waits (bounded) until a background program has written `content` to `file`.
  static bool waitFor(const std::string& file, const std::string& content = {}) {
    return test::pollUntil([&] { return fs::exists(file) && read(file) == content; }, 5000);
  }
};

TEST_F(ProgramLaunch, WaitsAndReportsExitStatus) {
  int code = -1;
  EXPECT_EQ(f_ExecutaEEspera({"/bin/true"}, {}, {}, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f_ExecutaEEspera({"/bin/sh", "-c", "exit 3"}, {}, {}, &code), 0);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(f_ExecutaEEspera({"sh", "-c", "kill -9 $$"}, {}, {}, &code), 0);  // found in PATH
  // A child ended by a signal reports 128 plus the signal number, here 137 for SIGKILL.
  EXPECT_EQ(code, 128 + 9);
}

TEST_F(ProgramLaunch, StartErrors) {
  EXPECT_EQ(f_ExecutaEEspera({path("missing")}), ENOENT);
  EXPECT_EQ(f_ExecutaEEspera({"no-such-program-velmar"}), ENOENT);
  EXPECT_EQ(f_ExecutaPrograma({}), EINVAL);
  // A working folder that does not exist makes the start fail.
  EXPECT_NE(f_ExecutaEEspera({"/bin/true"}, path("no/folder")), 0);
  const std::string notExecutable = write("plain.txt", "x");
  EXPECT_EQ(f_ExecutaPrograma({notExecutable}), EACCES);
}

TEST_F(ProgramLaunch, ArgumentsReachTheProgramUnchanged) {
  // Shell syntax in an argument stays text: nothing is interpreted.
  const std::string out = path("args.txt");
  const std::string tricky = "a b; touch " + path("pwned") + " $(id) \"q\" *";
  int code = -1;
  ASSERT_EQ(f_ExecutaEEspera({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"; pwd >> \"$0\"", out, tricky, ""},
                             path().string(), {}, &code),
            0);
  EXPECT_EQ(code, 0);
  // printf writes each argument followed by "|", so tricky and then the empty argument give tricky
  // + "||", and pwd adds the working folder with its newline.
  EXPECT_EQ(read(out), tricky + "||" + path().string() + "\n");
  EXPECT_FALSE(fs::exists(path("pwned")));
}

TEST_F(ProgramLaunch, WaitEndsWhenTheChildEndsAndPumps) {
  int pumps = 0;
  const auto start = Clock::now();
  ASSERT_EQ(f_ExecutaEEspera({"/bin/sleep", "0.35"}, {}, [&] { ++pumps; }), 0);
  const auto took = Clock::now() - start;
  EXPECT_GE(pumps, 2);  // about every 100 ms
  EXPECT_LT(took, std::chrono::milliseconds(2000));

  // The end of a short child is seen at once, not at the next pump step.
  const auto quick = Clock::now();
  // The pump sleeps a second, so finishing within 900 ms shows the exit was seen before any pump
  // call.
  ASSERT_EQ(f_ExecutaEEspera({"/bin/true"}, {}, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); }), 0);
  EXPECT_LT(Clock::now() - quick, std::chrono::milliseconds(900));
}

TEST_F(ProgramLaunch, NestedEventLoopServicesTimersAndEndsChildOnQuit) {
  int argc = 1;
  char name[] = "common_tests";
  char* argv[] = {name, nullptr};
  // With an application object the wait runs the Qt event loop, so timers fire while the child
  // sleeps.
  QCoreApplication app(argc, argv);

  bool timerFired = false;
  QTimer::singleShot(50, [&] { timerFired = true; });
  int code = -1;
  ASSERT_EQ(f_ExecutaEEspera({"/bin/sleep", "0.3"}, {}, {}, &code), 0);
  EXPECT_TRUE(timerFired);
  EXPECT_EQ(code, 0);

  // Closing the program during the wait ends the child.
  QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
  const auto start = Clock::now();
  ASSERT_EQ(f_ExecutaEEspera({"/bin/sleep", "30"}, {}, {}, &code), 0);
  // Exiting the loop makes the wait send SIGTERM to the child, which shows up as 128 + SIGTERM.
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ProgramLaunch, StartsWithoutWaitingAndOpensDocuments) {
  const std::string marker = path("started");
  ASSERT_EQ(f_ExecutaPrograma({"/bin/sh", "-c", "echo ok > \"$0\"", marker}), 0);
  EXPECT_TRUE(waitFor(marker, "ok\n"));

  // A stand-in for the desktop's opener records what it was asked to open.
  const std::string bin = path("bin");
  fs::create_directories(bin);
  const std::string opener = write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + path("opened") + "\"\n");
  ::chmod(opener.c_str(), 0755);
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  // A name with a leading "-" and shell syntax must reach the opener as one unchanged argument.
  const std::string document = write("-x $(nome).pdf", "pdf");
  const int result = f_AbreDocumento(document);
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(waitFor(path("opened"), document + "\n")) << read(path("opened"));

  ASSERT_EQ(f_AbreDocumento("/bin/sh", {"-c", "touch \"$0\"", path("with_params")}), 0);
  EXPECT_TRUE(waitFor(path("with_params")));
}

}  // namespace
}  // namespace velmar
