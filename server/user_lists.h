#pragma once
// The lists a client builds its choice of users and groups from, for the
// logged-on user, each in pages:
// - 2019, the permission entries: one per user and group the user may
//   address, with the rights held toward it (permission_rules.h), up to 320
//   a page. When a rule reaches everyone of the context, a group entry named
//   "TODOS" carries those rights first. A user without restrictions gets
//   every user and group with every right.
// - 2010, names of groups, up to 500 a page: listing kind 2 the groups the
//   user belongs to, kind 5 the other groups the user may receive from.
// - 2007, the members of one group, up to 500 a page: 32 for a group that
//   does not exist, 57 for one the user neither belongs to nor holds a right
//   toward.
//
// Every answer page starts with the entry count, the resume value A, the
// "more" flag and the resume value B. A is the offset of the next page; B
// counts the pages served, so it is never 0 on a page a client continues
// from, except that the last page of listing kind 2 carries B = 0 (and
// "more" set): the client then asks for kind 5 from the start. A first
// request carries A = B = 0; a continuation must carry the A and B of the
// page before (12 otherwise). A list that shrank between pages ends with an
// empty page.
//
// The user named in a request is the logged-on user (code or alternative
// login); only an administrator may ask for another user's lists (57).
// 2019's selection kind (checked to be one of the six) and default group do
// not change the list: every entry carries all five rights, for the client
// to pick from, and the default permission group is the store's.

#include "wire/packet_records.h"
#include "wire/user_list_records.h"
#include "server/store.h"

namespace velmar::server {

T_RegTransacao servePermissionList(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveGroupList(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveMemberList(Store& store, const LogonProfile& session, const T_RegTransacao& request);

}  // namespace velmar::server
