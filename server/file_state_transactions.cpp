/*
 * Serves the requests that change or report a stored file's state for a logged-on session. Release
 * and reset share changeState, which finds the role user through roleUser, rewrites that user's
 * live delivery and records an event. Removal moves every delivery of the file to purge, approval
 * stamps the file row, and who-received pages through the file's events. Each request first passes
 * checkRequest against its record size, and then fileVisibleTo or a lookup limited to the
 * session's context, so a file of another context answers FileNotFound.
 */
#include "server/file_state_transactions.h"

#include <memory>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "wire/mailbox_records.h"
#include "wire/transfer_records.h"
#include "server/mailbox_store.h"
#include "server/permission_rules.h"
#include "server/session_transactions.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// Holds the columns of a file row that visibility, removal and approval need. approvedTime is 0
// while the file is unapproved.
struct StoredFileFacts {
  std::int64_t contextId = 0;
  std::int64_t senderId = 0;
  std::string destination;
  double approvedTime = 0;
};

std::optional<StoredFileFacts> storedFile(Database& db, std::int32_t isn) {
  auto st = db.prepare("SELECT context_id, sender_id, destination, approved_time FROM files WHERE isn = ?");
  st.bind(1, std::int64_t{isn});
  if (!st.step()) return std::nullopt;
  return StoredFileFacts{st.int64(0), st.int64(1), st.text(2), st.real(3)};
}

// Any delivery counts, including one already in purge.
bool hasDelivery(Database& db, std::int32_t isn, std::int64_t userId) {
  auto st = db.prepare("SELECT 1 FROM deliveries WHERE isn = ? AND user_id = ?");
  st.bind(1, std::int64_t{isn}).bind(2, userId);
  return st.step();
}

// The user a release or reset acts for: the session's own, or (for an
// administrator) the role user the request names.
std::optional<std::int64_t> roleUser(Store& store, const LogonProfile& session, const std::string& role,
                                     ErrorCode& refusal) {
  // An empty role, the user's own code or the user's own alternative login, compared through
  // nameKey, all mean the session's own user and need no right.
  if (role.empty() || nameKey(role) == nameKey(session.user.code) ||
      (!session.alternativeLogin.empty() && nameKey(role) == nameKey(session.alternativeLogin)))
    return session.user.id;
  if (!session.rights.fields.v_Administrador) {
    refusal = ErrorCode::NoPermissionForFunction;
    return std::nullopt;
  }
  // Only an addressee of kind User is accepted, so a group code is refused like an unknown name.
  // refusal is written only on the failing paths.
  const std::optional<Party> party = findAddressee(store, session.context.id, role);
  if (!party || party->kind != PartyKind::User) {
    refusal = ErrorCode::UserCodeNotRegistered;
    return std::nullopt;
  }
  return party->id;
}

// The success answer echoes the request record back.
T_RegTransacao done(const t_RegArqReceber& rq) { return makeTransacao(c_TipoRegPedido, rq); }

// Release (state released, event "released") or reset (state not
// received, reception date cleared, event "reset") of the role user's
// delivery of a file not in purge.
T_RegTransacao changeState(Store& store, const LogonProfile& session, const T_RegTransacao& request, bool release) {
  if (auto refused = checkRequest(request, wireSize<t_RegArqReceber>)) return *refused;
  const auto rq = payloadAs<t_RegArqReceber>(request);
  ErrorCode refusal = ErrorCode::Success;
  const auto user = roleUser(store, session, rq.v_UsuarioLogon, refusal);
  if (!user) return errorAnswer(refusal);
  Database& db = store.database();
  Transaction txn(db);
  auto st = db.prepare("SELECT d.state FROM deliveries d JOIN files f ON f.isn = d.isn "
                       "WHERE d.isn = ? AND d.user_id = ? AND d.removed_time = 0 AND f.context_id = ?");
  st.bind(1, std::int64_t{rq.v_IsnArquivo}).bind(2, *user).bind(3, session.context.id);
  // The delivery must be live (removed_time 0) and its file must be in the session's context. The
  // rights are checked only after this lookup, so a missing delivery answers FileNotFound even to
  // a user without the right.
  if (!st.step()) return errorAnswer(ErrorCode::FileNotFound);
  const auto state = static_cast<DeliveryState>(st.int64(0));
  const auto& rights = session.rights.fields;
  if (!rights.v_Administrador && !(release ? rights.v_LiberaArquivos : rights.v_MarcaComoNaoRx))
    return errorAnswer(ErrorCode::NoPermissionForFunction);
  const DeliveryState wanted = release ? DeliveryState::Liberado : DeliveryState::NaoRecebido;
  // A delivery already in the wanted state is left as it is, no event is recorded, and the request
  // still succeeds.
  if (state != wanted) {
    const double now = nowDateTime();
    // Reset also clears received_time, while release keeps it. The event is stamped with the same
    // now.
    db.prepare(release ? "UPDATE deliveries SET state = ? WHERE isn = ? AND user_id = ?"
                       : "UPDATE deliveries SET state = ?, received_time = 0 WHERE isn = ? AND user_id = ?")
        .bind(1, static_cast<int>(wanted))
        .bind(2, std::int64_t{rq.v_IsnArquivo})
        .bind(3, *user)
        .run();
    recordDeliveryEvent(store, rq.v_IsnArquivo, *user, release ? c_EventoLiberou : c_EventoNaoRecebido, now);
  }
  txn.commit();
  return done(rq);
}

}  // namespace

// The file's context must be the session's before any of the three ways of seeing it counts.
bool fileVisibleTo(Store& store, std::int32_t isn, const LogonProfile& session) {
  Database& db = store.database();
  const auto f = storedFile(db, isn);
  if (!f || f->contextId != session.context.id) return false;
  return session.rights.fields.v_Administrador || f->senderId == session.user.id ||
         hasDelivery(db, isn, session.user.id);
}

void recordDeliveryEvent(Store& store, std::int32_t isn, std::int64_t userId, std::uint8_t kind, double when) {
  store.database()
      .prepare("INSERT INTO delivery_events (isn, user_id, kind, time) VALUES (?, ?, ?, ?)")
      .bind(1, std::int64_t{isn})
      .bind(2, userId)
      .bind(3, int{kind})
      .bind(4, when)
      .run();
}

T_RegTransacao serveRelease(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  return changeState(store, session, request, true);
}

T_RegTransacao serveMarkNotReceived(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  return changeState(store, session, request, false);
}

T_RegTransacao serveRemoval(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<t_RegArqReceber>)) return *refused;
  const auto rq = payloadAs<t_RegArqReceber>(request);
  Database& db = store.database();
  Transaction txn(db);
  if (!fileVisibleTo(store, rq.v_IsnArquivo, session)) return errorAnswer(ErrorCode::FileNotFound);
  const StoredFileFacts f = *storedFile(db, rq.v_IsnArquivo);
  // One live delivery, of any recipient, is enough for the file to be removable. With none, the
  // request answers FileNotFound.
  auto live = db.prepare("SELECT 1 FROM deliveries WHERE isn = ? AND removed_time = 0 LIMIT 1");
  live.bind(1, std::int64_t{rq.v_IsnArquivo});
  if (!live.step()) return errorAnswer(ErrorCode::FileNotFound);  // already in purge

  // With only RemoveArquivos, the user's own delivery needs the remove right toward the sender.
  // Otherwise the file's destination is resolved: Everyone uses towardEveryone's removeOther, and
  // any other kind uses removeOther toward that party. A destination that no longer resolves
  // leaves the removal refused.
  bool allowed = session.rights.fields.v_Administrador;
  if (!allowed && session.rights.fields.v_RemoveArquivos) {
    const UserPermissions permissions(store, session);
    if (hasDelivery(db, rq.v_IsnArquivo, session.user.id)) {
      allowed = permissions.toward(PartyKind::User, f.senderId).remove;
    } else if (const auto to = findAddressee(store, session.context.id, f.destination)) {
      allowed = to->kind == PartyKind::Everyone ? permissions.towardEveryone().removeOther
                                                : permissions.toward(to->kind, to->id).removeOther;
    }
  }
  if (!allowed) return errorAnswer(ErrorCode::NoPermissionForFunction);
  // Every delivery of the file is stamped at once, for all its recipients, with kind 1, the
  // remover's code and the time.
  db.prepare("UPDATE deliveries SET removed_time = ?, removed_by = ?, removal_kind = 1 WHERE isn = ?")
      .bind(1, nowDateTime())
      .bind(2, session.user.code)
      .bind(3, std::int64_t{rq.v_IsnArquivo})
      .run();
  txn.commit();
  return done(rq);
}

T_RegTransacao serveApproval(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<T_RegAprovArq>)) return *refused;
  const auto rq = payloadAs<T_RegAprovArq>(request);
  Database& db = store.database();
  Transaction txn(db);
  if (!fileVisibleTo(store, rq.v_IsnArq, session)) return errorAnswer(ErrorCode::FileNotFound);
  if (!session.rights.fields.v_Administrador && !session.rights.fields.v_Aprovador)
    return errorAnswer(ErrorCode::NoPermissionForFunction);
  // The dereference relies on fileVisibleTo having found the row in this same transaction.
  if (storedFile(db, rq.v_IsnArq)->approvedTime != 0) return errorAnswer(ErrorCode::FileAlreadyApproved);
  t_RegRespAprovArq answer;
  // The same time goes into both the answer and the row.
  answer.v_DataAprov = nowDateTime();
  db.prepare("UPDATE files SET approved_time = ?, approved_by = ? WHERE isn = ?")
      .bind(1, answer.v_DataAprov)
      .bind(2, session.user.code)
      .bind(3, std::int64_t{rq.v_IsnArq})
      .run();
  txn.commit();
  return makeTransacao(c_TipoRegPedido, answer);
}

T_RegTransacao serveWhoReceived(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<T_RegQuemRecebeu>)) return *refused;
  const auto rq = payloadAs<T_RegQuemRecebeu>(request);
  if (rq.v_TipoConsArqs > 2) return errorAnswer(ErrorCode::InvalidSearchParameters);
  const bool first = rq.v_ContinuacaoA == 0 && rq.v_ContinuacaoB == 0;
  // A continuation must satisfy 0 < A < B. A and B both 0 mean the first page.
  if (!first && (rq.v_ContinuacaoA <= 0 || rq.v_ContinuacaoB <= rq.v_ContinuacaoA))
    return errorAnswer(ErrorCode::InvalidSearchParameters);
  Database& db = store.database();
  if (!fileVisibleTo(store, rq.v_IsnArquivo, session)) return errorAnswer(ErrorCode::FileNotFound);

  std::int64_t after = rq.v_ContinuacaoA;
  std::int64_t last = rq.v_ContinuacaoB;
  // The first page fixes B as the file's highest event id, or 0 when it has none, so events added
  // while the client pages are not listed.
  if (first) {
    auto top = db.prepare("SELECT coalesce(max(id), 0) FROM delivery_events WHERE isn = ?");
    top.bind(1, std::int64_t{rq.v_IsnArquivo});
    top.step();
    last = top.int64(0);
  }
  auto st = db.prepare(
      "SELECT e.id, u.code, u.full_name, e.time, e.kind FROM delivery_events e JOIN users u ON u.id = e.user_id "
      "WHERE e.isn = ? AND e.id > ? AND e.id <= ? ORDER BY e.id LIMIT ?");
  // One row more than a page is asked for. Reaching that extra row sets v_HaMais without serving
  // it.
  st.bind(1, std::int64_t{rq.v_IsnArquivo}).bind(2, after).bind(3, last).bind(4, std::int64_t{c_ItensQuemRecebeu + 1});
  auto page = std::make_unique<T_RespQuemRecebeu>();
  std::size_t n = 0;
  while (st.step()) {
    if (n == c_ItensQuemRecebeu) {
      page->v_HaMais = true;
      break;
    }
    page->v_Itens[n++] = {st.text(1), st.text(2), st.real(3), static_cast<std::uint8_t>(st.int64(4))};
    // after tracks the last id served and becomes A. Example: a file whose events have ids 1 to
    // 250, with a page of 100. The first page serves 1 to 100 with A=100 and B=250, the next
    // serves 101 to 200, and the third serves 201 to 250 with no continuation.
    after = st.int64(0);
  }
  page->v_Quantidade = static_cast<std::uint16_t>(n);
  if (page->v_HaMais) {
    page->v_ContinuacaoA = static_cast<std::int32_t>(after);
    page->v_ContinuacaoB = static_cast<std::int32_t>(last);
  }
  T_RegTransacao out;
  setPayload(out, c_TipoRegPedido, *page);
  return out;
}

}  // namespace velmar::server
