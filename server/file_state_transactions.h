#pragma once
// What a user does with a stored file besides receiving it: release without
// receiving (2036), reset to not received (2108), removal (2037), approval
// (2134), and the list of who received it (2109). Each reads or changes the
// store, so each runs on a store worker.
//
// Nothing a request names is taken on trust:
// - The role user (release and reset, the request's v_UsuarioLogon) may be
//   another user only for an administrator (57 otherwise; 13 when it names
//   no user of the context).
// - A file is seen by its recipients, its sender and the administrators of
//   its context; to anyone else it does not exist (5).
// - Release needs the logon right LiberaArquivos, reset MarcaComoNaoRx,
//   approval Aprovador; removal needs RemoveArquivos and, by the permission
//   rules, the remove right toward the sender for a file of the user's own
//   mailbox or the remove-for-others right toward the file's destination
//   for any other. An administrator holds all of them. Missing any: 57.
//
// Removal moves the file (for all its recipients) to purge, with kind 1,
// the remover's code and the time. Approval is given once (205 after).
// Receptions, releases and resets are kept as events; who-received lists a
// file's events in the order they happened, 100 a page: continuation value
// B is the last event when the first page was served (later events are not
// listed) and A the last event served.

#include "wire/packet_records.h"
#include "server/store.h"

namespace velmar::server {

T_RegTransacao serveRelease(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveMarkNotReceived(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveRemoval(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveApproval(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveWhoReceived(Store& store, const LogonProfile& session, const T_RegTransacao& request);

// Keeps an event of the user's delivery of the file (kind c_EventoRecebeu,
// c_EventoLiberou or c_EventoNaoRecebido) at `when`.
void recordDeliveryEvent(Store& store, std::int32_t isn, std::int64_t userId, std::uint8_t kind, double when);

// Whether the user may see the file: a recipient, its sender, or an
// administrator of its context.
bool fileVisibleTo(Store& store, std::int32_t isn, const LogonProfile& session);

}  // namespace velmar::server
