// Runs the velmar-compress program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class CompressTool : public ::testing::Test {
 protected:
  // Runs velmar-compress from the build tree inside the test folder, with args spliced in unquoted
  // so callers pass several shell words, and its output sent to out.txt and err.txt there; the
  // result is the exit status, or -1 when the program did not exit normally.
  int run(const std::string& args) {
    const std::string cmd = std::string("cd '") + dir.string() + "' && '" + VELMAR_BUILD_DIR +
                            "/src/app/velmar-compress' " + args + " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // True when any name in the folder contains ".part-", which these tests count as a partial
  // output left behind.
  bool leftovers() {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".part-") != std::string::npos) return true;
    return false;
  }

  const velmar::test::TempFolder folder;
  const fs::path dir = folder.path();
};

TEST_F(CompressTool, RoundTripsWithEveryMethod) {
  std::string data;
  // 20000 entries cycling through 977 numbers repeat a lot, so every method must get the output
  // below half the input's size.
  for (int i = 0; i < 20000; ++i) data += "linha " + std::to_string(i % 977) + ";";
  write("in.txt", data);
  for (const char* method : {"auto", "fast", "good"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(run(std::string("-q -f -m ") + method + " compress in.txt"), 0) << read("err.txt");
    ASSERT_LT(fs::file_size(dir / "in.txt.vmz"), data.size() / 2);
    ASSERT_EQ(run("-q expand in.txt.vmz copy.txt"), 0) << read("err.txt");
    EXPECT_EQ(read("copy.txt"), data);
    // Removed so each method's expand, run without -f, starts with no copy.txt in the way.
    fs::remove(dir / "copy.txt");
  }
  EXPECT_FALSE(leftovers());
}

TEST_F(CompressTool, RefusesAndFailsCleanly) {
  write("in.txt", "abc");
  write("in.txt.vmz", "old");
  EXPECT_EQ(run("compress in.txt"), 1);  // existing output kept without --force
  EXPECT_EQ(read("in.txt.vmz"), "old");

  // A short file that expand must reject: the failed run leaves no out.bin and no partial file,
  // and names the program in its message.
  write("damaged.vmz", std::string("WRZL\x10\0\0\0\x05\0\x40\x00", 12));
  EXPECT_EQ(run("expand damaged.vmz out.bin"), 1);
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
  EXPECT_NE(read("err.txt").find("velmar-compress:"), std::string::npos);
  EXPECT_FALSE(leftovers());

  EXPECT_EQ(run("expand in.txt"), 2);  // no output name can be derived
  // An unknown command and an unknown method are usage errors as well, status 2, while --help
  // succeeds.
  EXPECT_EQ(run("squeeze in.txt"), 2);
  EXPECT_EQ(run("--method best compress in.txt"), 2);
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(read("out.txt").find("Usage: velmar-compress"), std::string::npos);
}

}  // namespace
