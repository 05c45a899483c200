/*
 * Tests StoredFiles, which turns a finished upload in the partial folder into a stored file
 * together with its database row. publish moves the partial file to its stored name, then runs the
 * caller's action, and removes the stored file again if that action throws. The fixture adds a
 * scratch table, published, for the action to write, and counts its rows to check that file and
 * row appear together or not at all. Names are checked before any path is built.
 */
#include "server/stored_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_folder.h"
#include "server/store.h"

namespace velmar::server {
namespace {

using test::TempFolder;

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class StoredFilesTest : public ::testing::Test {
 protected:
  StoredFilesTest() {
    Store::initialise(dir.path());
    store = std::make_unique<Store>(dir.path());
    // A scratch table for this test only; its row count is the record of each publish.
    store->database().execFixed("CREATE TABLE published (name TEXT NOT NULL)");
  }
  void writePartial(const std::string& name, const std::string& bytes) {
    std::ofstream(files().partialPath(name), std::ios::binary) << bytes;
  }
  const StoredFiles& files() { return store->storedFiles(); }
  std::int64_t rows() {
    auto st = store->database().prepare("SELECT count(*) FROM published");
    st.step();
    return st.int64(0);
  }
  // The name is captured by value, so the action stays valid after the caller's string is gone.
  std::function<void()> insert(const std::string& name) {
    return [this, name] { store->database().prepare("INSERT INTO published (name) VALUES (?)").bind(1, name).run(); };
  }
  TempFolder dir;
  std::unique_ptr<Store> store;
};

TEST_F(StoredFilesTest, PublishMovesTheFileThenCommitsTheRow) {
  writePartial("up1.part", "file bytes");
  files().publish("up1.part", "00000001.dat", store->database(), insert("00000001.dat"));
  EXPECT_FALSE(std::filesystem::exists(files().partialPath("up1.part")));
  EXPECT_EQ(contents(files().storedPath("00000001.dat")), "file bytes");
  EXPECT_EQ(rows(), 1);
}

TEST_F(StoredFilesTest, NoRowWithoutTheFileAndNoFileWithoutTheRow) {
  // The row cannot be written: the stored file goes away again.
  writePartial("up2.part", "abc");
  // An action that throws must leave neither the stored file nor a row, and the exception must
  // reach the caller.
  EXPECT_THROW(files().publish("up2.part", "00000002.dat", store->database(),
                               [] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(files().storedPath("00000002.dat")));
  EXPECT_EQ(rows(), 0);

  // A missing partial file: nothing is recorded.
  EXPECT_THROW(files().publish("absent.part", "00000003.dat", store->database(), insert("x")), StoreError);
  EXPECT_EQ(rows(), 0);

  // An existing stored file is never replaced.
  writePartial("a.part", "first");
  files().publish("a.part", "same.dat", store->database(), insert("same.dat"));
  writePartial("b.part", "second");
  // same.dat already exists, so the second publish throws and keeps the first bytes and the single
  // row.
  EXPECT_THROW(files().publish("b.part", "same.dat", store->database(), insert("same.dat")), StoreError);
  EXPECT_EQ(contents(files().storedPath("same.dat")), "first");
  EXPECT_EQ(rows(), 1);
}

TEST_F(StoredFilesTest, OnlyServerMadeNamesAreAccepted) {
  // Each name is refused by both path builders: empty, path traversal, either separator, a leading
  // dot, or a space and a non-ASCII letter.
  for (const char* bad : {"", "../store.db", "a/b", ".hidden", "a\\b", "nome ç.dat"}) {
    EXPECT_THROW(files().storedPath(bad), StoreError) << bad;
    EXPECT_THROW(files().partialPath(bad), StoreError) << bad;
  }
  // Letters, digits, hyphen, underscore and an inner dot are accepted and map straight into the
  // files folder.
  EXPECT_EQ(files().storedPath("A-1_b.dat"), dir.path() / "files" / "A-1_b.dat");
}

}  // namespace
}  // namespace velmar::server
