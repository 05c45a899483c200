#pragma once
// The mailboxes kept in the store: stored files (one ISN each) and, per
// recipient, a delivery that says what that user did with the file. A file
// addressed to a group is delivered to each member of the group as it is
// when the file enters the store.
//
// These functions work on the caller's Store (each store worker has its own
// connection); those that change rows run inside the caller's transaction
// when one is open, so a caller can make several changes at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace velmar::server {

// Errors of the mailbox transactions: ErrorCode::RecipientNotFound for an
// addressee that is neither a user, a group nor an alternative login of the
// context; ErrorCode::FileNotFound for an unknown file number, or a file not
// addressed to the user asking.

// T_EstadoArquivo as stored in deliveries.state.
enum class DeliveryState : std::uint8_t { Liberado = 0, Recebido = 1, NaoRecebido = 2 };

struct Recipient {
  std::int64_t userId = 0;
  std::optional<std::int64_t> viaGroupId;  // set when the user is reached through a group

  bool operator==(const Recipient&) const = default;
};

// The users a code (user, group or alternative login, matched without
// regard to case) reaches in a context; none when the code names nothing.
// A group reaches its members (an empty group reaches nobody); "TODOS"
// reaches every user of the context.
std::optional<std::vector<Recipient>> resolveAddressee(Store& store, std::int64_t contextId,
                                                       std::string_view code);

// One row of the files table.
struct FileRow {
  std::int32_t isn = 0;  // 0 in insertFile: take the next one
  std::int64_t contextId = 0;
  std::int64_t senderId = 0;
  std::string destination;  // user or group code as addressed
  std::string storedName;
  std::string originalName;
  std::string subject;
  std::int64_t originalSize = 0;
  std::int64_t storedSize = 0;
  std::uint32_t fileDate = 0;  // DOS date of the original
  double entryTime = 0;        // TDateTime
  std::int32_t controlNumber = 0;  // 0 in insertFile: take the context's next one
  std::uint8_t packageType = 0;    // t_TipoPacote
  std::uint8_t cipherKind = 0;
  std::string cipherKey;  // sealed (see cipher_key_vault.h)
  std::int32_t checksum = 0;
  std::int32_t crc32 = 0;
  bool isSigned = false;
  std::string downloadFolder;
  bool forceDownloadFolder = false;
  bool wantsDeliveryReceipt = false;
  bool wantsConfirmation = false;
  std::uint16_t versionMajor = 0, versionMinor = 0, versionRelease = 0, versionBuild = 0;
  std::uint8_t receiptCategory = 0;  // t_CategoriaRecibo
  std::optional<std::int32_t> relatedIsn;
  std::optional<std::int32_t> previousPartIsn;
  std::uint16_t partNumber = 0;
  std::uint16_t partCount = 0;
  std::int64_t totalSize = 0;
  std::int32_t totalChecksum = 0;
  std::string sendingStation;
  double approvedTime = 0;

  bool operator==(const FileRow&) const = default;
};

// ISNs and control numbers are handed out once: a number reserved for an
// upload that never completes is not given to another file.
std::int32_t reserveIsn(Store& store);
std::int32_t nextControlNumber(Store& store, std::int64_t contextId);

// Inserts the file and one delivery (not received) per recipient of its
// destination; returns its ISN. Throws StoreError: NotFound when the
// destination names nothing, Invalid when ISNs are exhausted.
std::int32_t insertFile(Store& store, FileRow row);

// Delivers an existing file to the recipients of `addressee` too (a link);
// a user who already has a delivery of it keeps it unchanged. Returns how
// many deliveries were added. Throws StoreError (NotFound) for an unknown
// file or addressee.
int addDeliveries(Store& store, std::int32_t isn, std::string_view addressee);

// The ISN of a file the sender already sent with the same original name,
// original size and CRC-32 to the same addressee (matched without regard to
// case), or none.
std::optional<std::int32_t> findSameSending(Store& store, std::int64_t contextId, std::int64_t senderId,
                                            std::string_view destination, std::string_view originalName,
                                            std::int64_t originalSize, std::int32_t crc32);

// A file as one of its recipients sees it.
struct RecipientFile {
  FileRow file;
  std::string senderCode;
  std::string senderName;
  DeliveryState state = DeliveryState::NaoRecebido;
  double receivedTime = 0;
  std::optional<std::int64_t> viaGroupId;
};

// The file when it is delivered to `userId` (directly or through a group);
// none when it is unknown or not addressed to that user.
std::optional<RecipientFile> fileForRecipient(Store& store, std::int32_t isn, std::int64_t userId);

// Sets the user's delivery of the file to received at `when` and keeps the
// reception as an event of it; false when the user has no delivery of it.
bool markReceived(Store& store, std::int32_t isn, std::int64_t userId, double when);

}  // namespace velmar::server
