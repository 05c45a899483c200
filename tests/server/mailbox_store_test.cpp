/*
 * Tests the mailbox store against a fresh database in a temporary folder for each test. The
 * fixture builds two contexts, three users, an alternative login, a filled group and an empty
 * group before each test, and `file` builds a row sent by ana in ACME. The tests cover how
 * addressee codes become recipients, what each recipient sees of a stored file, how file and
 * control numbers are handed out, that a failed insert leaves no rows, how links add recipients,
 * how a repeated sending is matched, and how the new-files poll hands out its next date.
 */
#include "server/mailbox_store.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "server/mailbox_transactions.h"
#include "server/sqlite_db.h"
#include "wire/mailbox_records.h"
#include "wire/packet_records.h"

namespace velmar::server {
namespace {

using test::TempFolder;

// Small scrypt parameters (N = 1024, r = 8, p = 1) for the store, so adding the fixture's users
// stays quick.
constexpr ScryptCost c_TestCost{1u << 10, 8, 1};

class MailboxStoreTest : public ::testing::Test {
 protected:
  // Order matters: the folder is initialised before the Store opens it, a context exists before
  // users and groups name it by code, and a member is added only after both its group and its user
  // exist.
  MailboxStoreTest() {
    Store::initialise(dir.path());
    store = std::make_unique<Store>(dir.path(), c_TestCost);
    ctx = store->addContext("ACME");
    other = store->addContext("OTHER");
    ana = store->addUser("ACME", "ana", "Ana Lima", "pw");
    bia = store->addUser("ACME", "bia", "Bia Reis", "pw");
    caio = store->addUser("ACME", "caio", "Caio Melo", "pw");
    store->addAlternativeLogin("ACME", "caio", "cm");
    store->addGroup("ACME", "equipe");
    store->addMember("ACME", "equipe", "bia");
    store->addMember("ACME", "equipe", "caio");
    store->addGroup("ACME", "vazio");
    // The same code "bia" in OTHER shows that user codes need only be unique within a context;
    // ACME's lookups must still find ACME's bia.
    store->addUser("OTHER", "bia", "Other Bia", "pw");
  }

  // Each row is sent by ana in ACME. The sizes are past 32 bits and the CRC is negative so the
  // round trip checks 64-bit and signed columns; storedName must differ between inserts, as the
  // failed-insert test relies on.
  FileRow file(std::string destination, std::string storedName) {
    FileRow row;
    row.contextId = ctx.id;
    row.senderId = ana.id;
    row.destination = std::move(destination);
    row.storedName = std::move(storedName);
    row.originalName = "relatorio.pdf";
    row.originalSize = 5'000'000'000;  // past 32 bits
    row.storedSize = 4'000'000'000;
    row.crc32 = -12345;
    row.entryTime = 46000.5;
    return row;
  }

  TempFolder dir;
  std::unique_ptr<Store> store;
  ContextInfo ctx, other;
  UserInfo ana, bia, caio;
};

// A user or a login yields one recipient with no group; a group yields one recipient per member,
// each tagged with the group's id. An empty group gives an empty list, which differs from an
// unknown code giving no result at all.
TEST_F(MailboxStoreTest, AddresseesResolveToUsersGroupsAndLoginsWithoutRegardToCase) {
  using R = std::vector<Recipient>;
  const auto group = store->findGroup("ACME", "equipe")->id;
  EXPECT_EQ(resolveAddressee(*store, ctx.id, "BIA"), (R{{bia.id, std::nullopt}}));
  EXPECT_EQ(resolveAddressee(*store, ctx.id, "Cm"), (R{{caio.id, std::nullopt}}));
  EXPECT_EQ(resolveAddressee(*store, ctx.id, "Equipe"), (R{{bia.id, group}, {caio.id, group}}));
  EXPECT_EQ(resolveAddressee(*store, ctx.id, "vazio"), R{});
  // Unknown codes include the empty string and a non-ASCII string.
  for (const char* unknown : {"ninguem", "", "\xF0\x9F\x98\x80"})
    EXPECT_FALSE(resolveAddressee(*store, ctx.id, unknown)) << unknown;
  // A code of another context is unknown here.
  EXPECT_FALSE(resolveAddressee(*store, other.id, "caio"));
}

TEST_F(MailboxStoreTest, AFileIsSeenOnlyByItsRecipientsUntilMarkedReceived) {
  FileRow row = file("equipe", "f1");
  row.cipherKey = "key";
  row.relatedIsn = std::nullopt;
  const std::int32_t isn = insertFile(*store, row);
  EXPECT_GT(isn, 0);

  // Neither a user without a delivery nor a number with no file gets a result.
  EXPECT_FALSE(fileForRecipient(*store, isn, ana.id));  // the sender is not a recipient
  EXPECT_FALSE(fileForRecipient(*store, isn + 1, bia.id));
  auto seen = fileForRecipient(*store, isn, caio.id);
  ASSERT_TRUE(seen);
  // The expected row takes the number and control number the store assigned, which file() does not
  // set.
  row.isn = isn;
  row.controlNumber = seen->file.controlNumber;
  EXPECT_EQ(seen->file, row);  // every column round-trips, 64-bit sizes included
  EXPECT_EQ(seen->senderCode, "ana");
  EXPECT_EQ(seen->senderName, "Ana Lima");
  EXPECT_EQ(seen->state, DeliveryState::NaoRecebido);
  EXPECT_TRUE(seen->viaGroupId);

  // markReceived is false for a user with no delivery of the file. State is kept per recipient, so
  // bia stays unreceived after caio receives.
  EXPECT_TRUE(markReceived(*store, isn, caio.id, 46001.0));
  EXPECT_FALSE(markReceived(*store, isn, ana.id, 46001.0));
  EXPECT_EQ(fileForRecipient(*store, isn, caio.id)->state, DeliveryState::Recebido);
  EXPECT_EQ(fileForRecipient(*store, isn, caio.id)->receivedTime, 46001.0);
  EXPECT_EQ(fileForRecipient(*store, isn, bia.id)->state, DeliveryState::NaoRecebido);
}

// A reserved number is never given to a later file; files take consecutive numbers, and control
// numbers are also consecutive but counted separately in each context, so OTHER, with no files,
// starts at 1.
TEST_F(MailboxStoreTest, NumbersIncreaseAndAreNeverReused) {
  const std::int32_t reserved = reserveIsn(*store);
  const std::int32_t first = insertFile(*store, file("bia", "f1"));
  const std::int32_t second = insertFile(*store, file("bia", "f2"));
  EXPECT_GT(first, reserved);
  EXPECT_EQ(second, first + 1);
  const auto c1 = fileForRecipient(*store, first, bia.id)->file.controlNumber;
  const auto c2 = fileForRecipient(*store, second, bia.id)->file.controlNumber;
  EXPECT_EQ(c2, c1 + 1);
  // Control numbers count per context.
  EXPECT_EQ(nextControlNumber(*store, other.id), 1);
}

TEST_F(MailboxStoreTest, AFailedInsertLeavesNothingBehind) {
  try {
    insertFile(*store, file("ninguem", "f1"));
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
  }
  insertFile(*store, file("bia", "f1"));
  // Same stored name: the files row fails after the numbers were taken.
  EXPECT_THROW(insertFile(*store, file("bia", "f1")), SqliteError);
  auto count = store->database().prepare("SELECT count(*) FROM deliveries");
  count.step();
  EXPECT_EQ(count.int64(0), 1);
  // Inside a caller's transaction that rolls back, nothing stays either.
  {
    // This transaction is destroyed without a commit at the closing brace.
    Transaction txn(store->database());
    insertFile(*store, file("bia", "f2"));
  }
  auto files = store->database().prepare("SELECT count(*) FROM files");
  files.step();
  EXPECT_EQ(files.int64(0), 1);
}

// addDeliveries returns how many recipients it added. bia already has a delivery, so hers keeps
// its Recebido state and its direct, groupless origin; an unknown addressee or file number throws.
TEST_F(MailboxStoreTest, LinksAddOnlyNewRecipients) {
  const std::int32_t isn = insertFile(*store, file("bia", "f1"));
  ASSERT_TRUE(markReceived(*store, isn, bia.id, 46001.0));
  EXPECT_EQ(addDeliveries(*store, isn, "equipe"), 1);  // caio only
  EXPECT_EQ(fileForRecipient(*store, isn, bia.id)->state, DeliveryState::Recebido);
  EXPECT_FALSE(fileForRecipient(*store, isn, bia.id)->viaGroupId);
  EXPECT_TRUE(fileForRecipient(*store, isn, caio.id)->viaGroupId);
  EXPECT_THROW(addDeliveries(*store, isn, "ninguem"), StoreError);
  EXPECT_THROW(addDeliveries(*store, isn + 7, "bia"), StoreError);
}

TEST_F(MailboxStoreTest, SameSendingMatchesSenderAddresseeNameSizeAndCrc) {
  // Stored to "Bia" and found with "BIA", so the addressee is matched regardless of case; each
  // later call changes one of the sender, addressee, name, size, CRC or context and finds nothing.
  const std::int32_t isn = insertFile(*store, file("Bia", "f1"));
  const auto find = [&](std::int64_t sender, const char* dest, const char* name, std::int64_t size,
                        std::int32_t crc) { return findSameSending(*store, ctx.id, sender, dest, name, size, crc); };
  EXPECT_EQ(find(ana.id, "BIA", "relatorio.pdf", 5'000'000'000, -12345), isn);
  EXPECT_FALSE(find(caio.id, "bia", "relatorio.pdf", 5'000'000'000, -12345));
  EXPECT_FALSE(find(ana.id, "caio", "relatorio.pdf", 5'000'000'000, -12345));
  EXPECT_FALSE(find(ana.id, "bia", "outro.pdf", 5'000'000'000, -12345));
  EXPECT_FALSE(find(ana.id, "bia", "relatorio.pdf", 5'000'000'001, -12345));
  EXPECT_FALSE(find(ana.id, "bia", "relatorio.pdf", 5'000'000'000, 1));
  EXPECT_FALSE(findSameSending(*store, other.id, ana.id, "bia", "relatorio.pdf", 5'000'000'000, -12345));
}

// The new-files poll answers a date the client sends back next time. A
// file stored while the server looks for files must be reported by this
// answer or by the next one; here it is stored the moment the server reads
// its clock, shortly before the time read.
TEST_F(MailboxStoreTest, AFileStoredWhileAPollRunsIsFoundByThatPollOrTheNext) {
  // The lambda below names a local bia, so the fixture's user is reached through this.
  LogonProfile bia{};
  bia.context = ctx;
  bia.user = this->bia;
  const double storedAt = 46000.5;
  // Dates are counted in days, so one millisecond is 1 / 86,400,000 of a day.
  const double oneMs = 1.0 / 86400000;
  // Asks for unreceived files dated on or after `since`, runs servePoll with the given clock and
  // decodes its answer.
  const auto poll = [&](double since, const std::function<double()>& now) {
    T_RegPerguntaArquivos asked;
    asked.v_StatusRx = rxNaoRecebido;
    asked.v_UltimaDataConsulta = since;
    asked.v_FlagData = 3;  // on or after the date
    const T_RegTransacao answer = servePoll(*store, bia, makeTransacao(c_TipoRegPedido, asked), now);
    EXPECT_EQ(answer.v_TipoReg, c_TipoRegPedido);
    return payloadAs<T_RespPerguntaArquivos>(answer);
  };
  int reads = 0;
  // The clock stores a file stamped storedAt and then returns storedAt + 1 ms. The file thus
  // exists before the time is read and is older than it. reads == 1 shows the poll reads its clock
  // once.
  const T_RespPerguntaArquivos first = poll(0, [&] {
    ++reads;
    FileRow row = file("bia", "durante");
    row.entryTime = storedAt;
    insertFile(*store, row);
    return storedAt + oneMs;
  });
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(first.v_DataProximaConsulta, storedAt + oneMs);
  // The second poll starts at storedAt + 1 ms, after the file's entry time, so only the first poll
  // can report it.
  const T_RespPerguntaArquivos next = poll(first.v_DataProximaConsulta, [&] { return storedAt + 2 * oneMs; });
  EXPECT_TRUE(first.v_HaArquivos || next.v_HaArquivos) << "the file was never reported";
  EXPECT_TRUE(first.v_HaArquivos) << "stored before the date was read: found now";
  EXPECT_FALSE(next.v_HaArquivos) << "older than the date handed out";
}

}  // namespace
}  // namespace velmar::server
