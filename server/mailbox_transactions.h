#pragma once
// The mailbox transactions the exchange server serves for a logged-on user:
// the inbox query (2011) in pages of 35 entries, the automatic query (2012)
// and linking a stored file to further addressees (2107). Each reads or
// changes the store, so each runs on a store worker.
//
// Who may see and do what:
// - A query lists the files addressed to the user (directly or through a
//   group; no destination or "TODOS" lists them all). Naming another user as
//   the destination lists that user's mailbox when the user holds the
//   receive right toward that one (permission_rules.h; an administrator
//   does), otherwise the files the user sent to that one. Naming a group
//   lists the user's files that came through it. Only an administrator may
//   play another user's role (the role field; 57 otherwise).
// - Every filter of the request is a condition of one SQL query over the
//   indexed deliveries of the listed mailbox; current files, old files
//   (the old-files flag) and files in purge (the purge flag, with its own
//   kind, remover and date filters) are apart. Entries are sorted by date
//   of sending unless the request says the server need not sort.
// - The automatic query asks about the user's own mailbox, or about the
//   files that reached the user through one of the user's groups; an
//   administrator may ask about any user of the context. Anything else is
//   refused with 57.
// - A file may be linked by its sender and by anyone it is addressed to
//   (forwarding); to anyone else it does not exist (5). A user whose rights
//   block transmissions may not link (197). Each addressee is answered on
//   its own: 13 unknown, 57 not one the user may send to (permission_rules.h),
//   82 when everyone it reaches has the file already.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wire/mailbox_records.h"
#include "wire/packet_records.h"
#include "server/mailbox_store.h"
#include "server/store.h"

namespace velmar::server {

// Where a query stands between its pages: the deliveries that matched the
// first request, in the order they are served, taken once (files stored or
// changed later do not move the pages), and how many were served. A
// continuation is known by its values alone: A the position, B a random
// token of this query; the name and date it also carries are not read.
struct QueryCursor {
  struct Row {
    std::int32_t isn = 0;
    std::int64_t userId = 0;
  };
  std::vector<Row> rows;
  std::size_t position = 0;
  std::int32_t token = 0;
};

struct QueryOutcome {
  T_RegTransacao answer;
  std::optional<QueryCursor> cursor;  // set while more pages follow (kept by a refused continuation)
};

// Serves one page. `cursor` is the connection's cursor from the page before
// (ignored by a first request, whose continuation values are zero).
QueryOutcome serveQuery(Store& store, const LogonProfile& session, const T_RegTransacao& request,
                        const std::optional<QueryCursor>& cursor);

// The answer's date, sent back in the next poll, is read from `now` before
// the files are looked at: a file stored while they are is newer than it
// and found by the next poll.
T_RegTransacao servePoll(Store& store, const LogonProfile& session, const T_RegTransacao& request,
                         const std::function<double()>& now);
T_RegTransacao servePoll(Store& store, const LogonProfile& session, const T_RegTransacao& request);

T_RegTransacao serveLink(Store& store, const LogonProfile& session, const T_RegTransacao& request);

// The error codes these transactions answer with, besides the session ones
// and those of the mailbox store: InvalidSearchParameters (a filter value
// outside its range; a stale continuation), UserCodeNotRegistered (an unknown
// role user), NoPermissionForFunction, TooManyRecipients (more than 50
// addressees in one link), NoTransmitPermission and FileAlreadySentToUser.

}  // namespace velmar::server
