// The work folder's clean-up at the end of a run: alone it removes exactly
// the temporary files, beside another running instance (another open lock in
// this process or in a child process) it removes nothing and keeps its own
// shared lock, and it never follows a planted link out of the folder.

#include "mailboxes/work_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/temp_folder.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

// Sets the modification time of an entry (of the link itself for a link).
void age(const fs::path& entry, hours howOld) {
  const auto when = system_clock::to_time_t(system_clock::now() - howOld);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
}

// Every entry below `root`, as relative names, links not entered.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    names.insert(fs::relative(it->path(), root).string());
  return names;
}

class WorkFolder : public ::testing::Test {
 protected:
  test::TempFolder dir;
  fs::path work = dir / "work";
  fs::path outside = dir / "outside";
  std::vector<std::string> log;

  void SetUp() override {
    dir.write("outside/precious.txt", "keep");
    dir.write("work/Consultas/q1.xml", "x");
    dir.write("work/Consultas/q2", "x");
    fs::create_directories(work / "Consultas" / "kept-folder");
    dir.write("work/Apagados/gone.dat", "x");
    dir.write("work/~a1b2.tmp", "x");
    dir.write("work/~noext", "x");
    dir.write("work/kept.txt", "x");
    fs::create_directories(work / "~folder.d");
    dir.write("work/Rx/old.dat", "x");
    dir.write("work/Rx/olddir/inner/deep.dat", "x");
    dir.write("work/Rx/new.dat", "x");
    age(work / "Rx" / "old.dat", hours(72));
    age(work / "Rx" / "olddir", hours(72));
  }

  bool clean(WorkFolderLock& lock) {
    return p_LimpaPastaTrabalho(lock, 1, [this](const std::string& line) { log.push_back(line); });
  }
};

TEST_F(WorkFolder, AloneRemovesExactlyTheTemporaryFiles) {
  WorkFolderLock lock(work.string());
  ASSERT_TRUE(lock.held());
  EXPECT_EQ(lock.folder(), work.string() + "/");
  ASSERT_TRUE(clean(lock));
  const std::set<std::string> left{
      WorkFolderLock::c_ArquivoTrava, "Consultas", "Consultas/kept-folder", "Apagados", "kept.txt", "~folder.d",
      "Rx",                           "Rx/new.dat"};
  EXPECT_EQ(tree(work), left);
  EXPECT_TRUE(log.empty());
  // The lock is shared again: another instance can start at once.
  WorkFolderLock next(work.string());
  EXPECT_TRUE(next.held());
}

TEST_F(WorkFolder, BesideAnotherInstanceInThisProcessNothingIsRemovedAndTheSharedLockStays) {
  WorkFolderLock mine(work.string());
  const std::set<std::string> before = tree(work);
  {
    WorkFolderLock other(work.string());  // a second open file description
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(clean(mine));
    EXPECT_EQ(tree(work), before);
  }
  // Had the failed attempt dropped the shared lock, a newcomer could now take
  // the folder for itself while this instance still uses it.
  WorkFolderLock newcomer(work.string());
  EXPECT_FALSE(newcomer.tryExclusive());
  EXPECT_FALSE(p_LimpaPastaTrabalho(newcomer, 1, {}));
  EXPECT_EQ(tree(work), before);
}

TEST_F(WorkFolder, BesideAnotherInstanceInAChildProcessNothingIsRemoved) {
  WorkFolderLock mine(work.string());
  const std::set<std::string> before = tree(work);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the child takes the same lock a running
    // instance holds, says so, and keeps it until told to end.
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open((work / WorkFolderLock::c_ArquivoTrava).c_str(), O_RDWR | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLKW, &l) == 0) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_FALSE(clean(mine));
  EXPECT_EQ(tree(work), before);

  ::close(release[1]);  // the child ends, and its lock with it
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  EXPECT_TRUE(clean(mine));
  EXPECT_FALSE(fs::exists(work / "~a1b2.tmp"));
}

// Makes a file impossible to remove (immutable for root, a read-only folder
// otherwise); the errno a removal then gets, 0 when neither works here.
int pin(const fs::path& file, bool on) {
  if (::geteuid() != 0) {
    ::chmod(file.parent_path().c_str(), on ? 0500 : 0700);
    return EACCES;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL),
                   ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) ::close(fd);
  return ok ? EPERM : 0;
}

TEST_F(WorkFolder, AFailedRemovalIsLoggedAndTheRestGoesOn) {
  const fs::path stuck = work / "Consultas" / "q1.xml";
  const int code = pin(stuck, true);
  if (code == 0) GTEST_SKIP() << "no way to make a file irremovable here";
  WorkFolderLock lock(work.string());
  const bool cleaned = clean(lock);
  pin(stuck, false);
  ASSERT_TRUE(cleaned);
  std::vector<std::string> expected{std::to_string(code) + " - Erro ao tentar remover " + work.string() +
                                    "/Consultas/q1.xml"};
  if (code == EACCES) expected.push_back(std::to_string(code) + " - Erro ao tentar remover " + work.string() + "/Consultas/q2");
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_FALSE(fs::exists(work / "Apagados" / "gone.dat"));
  EXPECT_FALSE(fs::exists(work / "Rx" / "olddir"));
}

TEST_F(WorkFolder, PlantedLinksAreRemovedAsLinksAndNeverEntered) {
  // An old link in Rx to another folder, a "~" link to another file, and a
  // "Apagados" that is a link to another folder.
  fs::create_directory_symlink(outside, work / "Rx" / "escape");
  age(work / "Rx" / "escape", hours(72));
  fs::create_symlink(outside / "precious.txt", work / "~link.tmp");
  fs::remove_all(work / "Apagados");
  fs::create_directory_symlink(outside, work / "Apagados");

  WorkFolderLock lock(work.string());
  ASSERT_TRUE(clean(lock));
  EXPECT_EQ(tree(outside), std::set<std::string>{"precious.txt"});
  EXPECT_EQ(test::readFile(outside / "precious.txt"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "Rx" / "escape")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "~link.tmp")));
  EXPECT_TRUE(fs::is_symlink(work / "Apagados"));
}

TEST_F(WorkFolder, AWorkFolderThatIsALinkTheRootOrNothingIsRefused) {
  fs::create_directory_symlink(outside, dir / "linked");
  dir.write("outside/~victim.tmp", "keep");
  for (const std::string& name : {(dir / "linked").string(), std::string(), std::string("/"), std::string("//"),
                                  (dir / "..").string() + "/../../../../../../.."}) {
    SCOPED_TRACE(name);
    WorkFolderLock lock(name);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(p_LimpaPastaTrabalho(lock, 0, {}));
  }
  EXPECT_TRUE(fs::exists(outside / "~victim.tmp"));
}

TEST_F(WorkFolder, AMissingFolderIsMadePrivateAndKeepDaysCountFromNow) {
  const fs::path fresh = dir / "fresh" / "work";
  {
    WorkFolderLock lock(fresh.string());
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // Kept 5 days: an entry three days old stays; kept 0 days: it goes.
  WorkFolderLock lock(work.string());
  ASSERT_TRUE(p_LimpaPastaTrabalho(lock, 5, {}));
  EXPECT_TRUE(fs::exists(work / "Rx" / "old.dat"));
  ASSERT_TRUE(p_LimpaPastaTrabalho(lock, 0, {}, system_clock::now() + hours(1)));
  EXPECT_FALSE(fs::exists(work / "Rx" / "old.dat"));
  EXPECT_FALSE(fs::exists(work / "Rx" / "new.dat"));
}

}  // namespace
}  // namespace velmar
