#pragma once
// Partitioned files. A file larger than the context's fragmentation limit
// travels as parts k down to 0, each an ordinary transmission (2004) whose
// announcement carries its number (v_IdContinuacao), the number of parts
// after the first (v_QtdContinuacoes), the ISN of the part sent just before
// it (v_IsnProx: part k names none), and the size and file checksum of the
// whole file (v_TamTotal, v_CheckSumTotal). Part 0, sent last, carries the
// original name.
//
// Parts k..1 are held in file_parts, apart from the files: no query, polling,
// reception or link sees them, and they may arrive over any number of
// connections (a sender cut after some parts sends the rest later). The
// final step of part 0 follows the chain from part 0 through parts 1..k,
// restores each part from the form it travelled in (as sent, a compressed
// stream, or a package, ciphered or not), appends them in order into one
// file while summing it, checks the whole size and checksum, and delivers
// that file, in one step with freeing the parts' rows, under part 0's ISN,
// name and subject to part 0's addressees. The delivered file is plain
// (package type 0, stored as the original bytes), so a reception serves
// the original file: its size and stored size are the whole file's, and it
// is no part (no continuations). A partitioned package of type 2 or 3
// travels as slices of the package: its parts are joined as they came and
// the file is delivered as that package, with its key.
//
// Refusals: a chain that does not lead through parts numbered 1..k in
// order (an ISN naming no held part, or a part of another number) is
// ContinuationIdMismatch (169); a chain that ends early or goes on past k,
// or a part of another sender, addressee or whole file is
// ContinuationCountMismatch (170): part 0 is dropped and the held parts are
// kept, so part 0 may be sent again with the right chain. A part that does
// not restore, or a joined file of another size or checksum, is
// JoinedDataCorrupted (171): nothing is delivered and the chain's parts are
// freed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/mailbox_store.h"
#include "server/store.h"
#include "wire/error_codes.h"

namespace velmar::server {

struct PartOutcome {
  std::optional<ErrorCode> error;  // none: the part is held, or the file delivered
  std::string logText;
};

// The final step of part n > 0 whose upload (the partial file
// `part.storedName` of partial upload `partialId`) passed its checks: the
// part is stored, hidden, under its ISN.
PartOutcome holdPart(Store& store, const FileRow& part, std::int64_t partialId);

// The final step of part 0 (`part0.storedName` still the partial file of
// `partialId`): joins the chain and delivers the whole file as the stored
// file `part0.storedName` under `part0.isn`.
PartOutcome joinParts(Store& store, const FileRow& part0, std::int64_t partialId);

// The ISN of a file the sender already delivered with the same original
// name, whole size and whole checksum to the same addressee (matched without
// regard to case); none otherwise. Part 0's first step ("5") asks this, so a
// sender whose answer to part 0 was lost, and who sends part 0 again, is
// answered "6" with the joined file.
std::optional<std::int32_t> findJoinedSending(Store& store, std::int64_t contextId, std::int64_t senderId,
                                              std::string_view destination, std::string_view originalName,
                                              std::int64_t totalSize, std::int32_t totalChecksum);

}  // namespace velmar::server
