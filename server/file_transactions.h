#pragma once
// Transmission (2004) and reception (2013) of files, and the store's side of
// the continuous transfers they start (2086 upload, 2087 download). These
// read and write the store and the file folders, so they run on the store
// workers; the connection keeps the session's current transfer and moves
// the raw bytes.
//
// A transmission: "5" reserves an ISN, a stored name and a restart code in a
// partial upload (or finds the partial upload of the same sending, or the
// same file already sent: "6"); 2086 opens the partial file; the bytes
// arrive; "1" checks size, checksum and CRC-32 and only then makes the file
// durable and visible to its recipients in one step. The parts of a
// partitioned file are held hidden instead, and part 0 joins them
// (part_chain.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/packet_records.h"
#include "wire/transfer_records.h"
#include "server/file_transfer_state.h"
#include "server/mailbox_store.h"
#include "server/store.h"

namespace velmar::server {


// Bytes per raw write and read; also what the answers announce as block sizes.
inline constexpr std::int32_t c_TamBlocoTransferencia = 1 << 20;

inline std::int64_t joinSize(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}

// True when `wireName` is the context's transfer folder, a backslash and
// `storedName` (the folder compared without regard to case).
bool namesStoredFile(const LogonProfile& profile, std::string_view wireName, std::string_view storedName);

struct TransmissionOutcome {
  T_RegTransacao answer;
  std::optional<CurrentTransmission> transmission;  // "5": the transmission now current
  bool ended = false;                               // "1": the session's transmission is over
  std::string logText;
};

// 2004 "5". With a `spaceReserve` of 0 or more, a file whose announced
// size (less what a resumed upload holds) would leave fewer than that many
// bytes free in the partial folder is refused (107).
TransmissionOutcome serveTransmissionStart(Store& store, const LogonProfile& profile, const T_RegTransacao& request,
                                          std::int64_t spaceReserve = -1);

// 2004 "1". `sums` are the running sums of the partial file when they cover
// all of it; otherwise the file is read again.
TransmissionOutcome serveTransmissionFinish(Store& store, const LogonProfile& profile,
                                            const CurrentTransmission& transmission, const T_RegTransacao& request,
                                            const std::optional<UploadSums>& sums);

// The transmission a logon's restart code names, when it is the same user's.
std::optional<CurrentTransmission> transmissionForRestart(Store& store, const LogonProfile& profile,
                                                          std::string_view restartCode);

struct FileOpening {
  T_RegTransacao answer;  // "E", or the T_RespInfoArquivo
  int fd = -1;            // the open file when bytes are to move (the caller closes it)
  std::int64_t offset = 0;  // upload: bytes held; download: where sending starts
  std::int64_t size = 0;    // upload: bytes announced; download: the stored size
  std::string logText;
};

// 2086: opens (creating, or emptying when the announced size changed) the
// partial file. `fd` is -1 also when the file is already complete.
FileOpening openUpload(Store& store, const CurrentTransmission& transmission, const T_InfoArquivo& info);

// 2013 "0"; `restartCode` is given to the reception.
struct ReceptionOutcome {
  T_RegTransacao answer;
  std::optional<CurrentReception> reception;
  std::string logText;
};
ReceptionOutcome serveReceptionStart(Store& store, const LogonProfile& profile, const T_RegTransacao& request,
                                     const std::string& restartCode);

// 2087: opens the stored file of the current reception.
FileOpening openDownload(Store& store, const CurrentReception& reception, const T_InfoArquivo& info);

// 2013 "1" (marks the file received) and "9".
ReceptionOutcome serveReceptionEnd(Store& store, const LogonProfile& profile, const T_RegTransacao& request);

// A new restart code from the system's random source.
std::string newRestartCode();

}  // namespace velmar::server
