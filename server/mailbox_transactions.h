#pragma once
// The mailbox transactions the exchange server serves for a logged-on user:
// the inbox query (2011) in pages of 35 entries, the automatic query (2012)
// and linking a stored file to further addressees (2107). Each reads or
// changes the store, so each runs on a store worker.
//
// Who may see and do what:
// - A query lists the files addressed to the user (directly or through a
//   group). Naming another user as the destination lists the files the user
//   sent to that one; an administrator sees everything addressed to that
//   user. Naming a group lists the user's files that came through it. Only
//   an administrator may play another user's role (the role field).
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

#include "wire/mailbox_records.h"
#include "wire/packet_records.h"
#include "server/mailbox_store.h"
#include "server/store.h"

namespace velmar::server {

// Where a query stands between its pages. The continuation request carries
// the last entry's name and date in place of its own filters, so the
// filters of the first request are kept here; the continuation values A and
// B the client sends back must be those of the last page.
struct QueryCursor {
  T_RegConsultaArquivos filter;  // the first request
  std::int64_t lastIsn = 0;      // the file of the last entry served
  std::int32_t pages = 0;
};

struct QueryOutcome {
  T_RegTransacao answer;
  std::optional<QueryCursor> cursor;  // set while more pages follow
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
