/*
 * Tests createExclusiveFile, which asks a generator for names in turn and creates the first one
 * that does not yet exist in the given folder. Existing files and symbolic links, even dangling
 * ones, are skipped and never opened. On success it returns the descriptor and stores the name.
 * When names keep colliding it returns -1 with EEXIST; any other error stops it at once.
 */
#include "common/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../support/temp_folder.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

TEST(ExclusiveFile, SkipsTakenNamesAndNeverOpensALink) {
  const test::TempFolder folder;
  const fs::path& dir = folder.path();
  std::ofstream(dir / "taken") << "old";
  std::ofstream(dir / "target") << "kept";
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  std::vector<std::string> names = {"taken", "link", "dangling", "fresh"};
  std::size_t next = 0;
  std::string chosen;
  // The generator yields taken, link, dangling, then fresh, so only the fourth name can be
  // created.
  const int fd = createExclusiveFile(dirFd, [&] { return names[next++]; }, 0600, chosen);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(chosen, "fresh");
  ASSERT_EQ(::write(fd, "fresh bytes", 11), 11);
  ::close(fd);
  // The dangling link was not followed, so its target was never created.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(fs::file_size(dir / "taken"), 3u);
  EXPECT_EQ(fs::file_size(dir / "target"), 4u);
  // The created file carries exactly the requested 0600 mode.
  EXPECT_EQ(fs::status(dir / "fresh").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Names that are always taken give up instead of looping.
  chosen = "unchanged";
  EXPECT_EQ(createExclusiveFile(dirFd, [] { return std::string("taken"); }, 0600, chosen), -1);
  EXPECT_EQ(errno, EEXIST);
  // On failure the output name is left untouched.
  EXPECT_EQ(chosen, "unchanged");
  // Other failures stop at once.
  EXPECT_EQ(createExclusiveFile(dirFd, [] { return std::string("no/such/folder"); }, 0600, chosen), -1);
  EXPECT_EQ(errno, ENOENT);
  ::close(dirFd);
}

}  // namespace
}  // namespace velmar
