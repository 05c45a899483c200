/*
 * Serves the inbox query, the automatic query and file linking over the caller's Store. The inbox
 * query turns the request's filters into one parameterised SQL query with SqlBuilder and the
 * append helpers, takes every matching (ISN, user) pair once, and then serves them page by page,
 * reading each entry with c_EntryColumns and readEntry. The position and a random token travel in
 * the QueryCursor, which the caller keeps and passes back with the next page's request. The poll
 * builds a similar query, asking only whether one row exists. The link checks that the caller may
 * see the file, then adds deliveries for each addressee inside one transaction, giving each
 * addressee its own error.
 */
#include "server/mailbox_transactions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date_time.h"
#include "common/windows1252.h"
#include "wire/error_table.h"
#include "server/file_transactions.h"
#include "server/mailbox_store.h"
#include "server/permission_rules.h"
#include "server/secure_random.h"
#include "server/session_transactions.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// A code of the context as the client names an addressee, a sender or a
// role: a user (by code or alternative login) or a group.
struct NamedCode {
  enum Kind { None, User, Group } kind = None;
  std::int64_t id = 0;
};

NamedCode resolveCode(Store& store, std::int64_t contextId, std::string_view code) {
  const std::optional<Party> party = findAddressee(store, contextId, code);
  if (!party || party->kind == PartyKind::Everyone) return {};
  return {party->kind == PartyKind::User ? NamedCode::User : NamedCode::Group, party->id};
}

// True when a membership row exists: the first step yields a row only then.
bool isMember(Database& db, std::int64_t groupId, std::int64_t userId) {
  auto st = db.prepare("SELECT 1 FROM group_members WHERE group_id = ? AND user_id = ?");
  st.bind(1, groupId).bind(2, userId);
  return st.step();
}

// Two codes are the same when their nameKey forms are equal; used to compare the codes a client
// sends with the session's own.
bool sameKey(std::string_view a, std::string_view b) { return nameKey(a) == nameKey(b); }

// A query put together from fixed SQL pieces; every value is a bound
// parameter.
class SqlBuilder {
 public:
  using Value = std::variant<std::int64_t, double, std::string>;

  SqlBuilder& text(std::string_view sql) {
    v_Sql += sql;
    return *this;
  }
  // Each value adds one placeholder, in order, so the n-th "?" is bound to the n-th value in
  // prepare; a "?" passed through text() would shift every later binding.
  SqlBuilder& value(Value v) {
    v_Sql += '?';
    v_Values.push_back(std::move(v));
    return *this;
  }
  Statement prepare(Database& db) const {
    Statement st = db.prepare(v_Sql);
    int i = 1;
    // The visitor picks the bind overload matching the alternative held; parameter numbers start
    // at 1.
    for (const Value& v : v_Values) std::visit([&](const auto& x) { st.bind(i++, x); }, v);
    return st;
  }

 private:
  std::string v_Sql;
  std::vector<Value> v_Values;
};

// The date comparison (T_FlagData) of `column` with `date` (and `end` for
// "between"). Without the time of day whole days are compared, written as
// ranges of the column so that an index on it still serves. False for a
// comparison outside the eight.
bool appendDateFilter(SqlBuilder& q, std::string_view column, std::uint8_t flag, double date, double end,
                      bool useTime) {
  const std::string c(column);
  // Flag 6 adds no condition, and flags 8 and above are refused; flag 7 is "between".
  if (flag == 6) return true;  // any date
  if (flag > 7) return false;
  if (useTime) {
    // Indexed by flags 0 to 5: equal, before, at or before, at or after, after, different. With
    // the time of day, the values are compared exactly.
    static constexpr std::string_view ops[] = {" = ", " < ", " <= ", " >= ", " > ", " <> "};
    if (flag == 7) {
      // Both ends of "between" are inclusive.
      q.text(" AND " + c + " >= ").value(date).text(" AND " + c + " <= ").value(end);
    } else {
      q.text(" AND " + c).text(ops[flag]).value(date);
    }
    return true;
  }
  // The integer part of a TDateTime is the day. For example, date 45000.75 gives day 45000; flag 0
  // becomes >= 45000 AND < 45001, flag 2 (at or before) becomes < 45001 so the whole day counts,
  // and flag 4 (after) becomes >= 45001.
  const double day = std::floor(date);
  switch (flag) {
    case 0: q.text(" AND " + c + " >= ").value(day).text(" AND " + c + " < ").value(day + 1); break;
    case 1: q.text(" AND " + c + " < ").value(day); break;
    case 2: q.text(" AND " + c + " < ").value(day + 1); break;
    case 3: q.text(" AND " + c + " >= ").value(day); break;
    case 4: q.text(" AND " + c + " >= ").value(day + 1); break;
    case 5: q.text(" AND (" + c + " < ").value(day).text(" OR " + c + " >= ").value(day + 1).text(")"); break;
    // The end day counts whole: an end of 45003.2 becomes < 45004.
    case 7: q.text(" AND " + c + " >= ").value(day).text(" AND " + c + " < ").value(std::floor(end) + 1); break;
  }
  return true;
}

// The reception state filters: the current user's (with "released") and the
// destination's. False for a value outside them.
bool appendStateFilter(SqlBuilder& q, std::uint8_t state, bool releasedAllowed) {
  // Both the user's filter and the destination's test d.state, the state of the listed delivery
  // row.
  switch (state) {
    case rxQualquer: return true;
    case rxJaRecebido: q.text(" AND d.state = ").value(std::int64_t{c_EstadoRecebido}); return true;
    case rxNaoRecebido: q.text(" AND d.state = ").value(std::int64_t{c_EstadoNaoRecebido}); return true;
    // "Released" is accepted only where the caller allows it; otherwise it falls through to false,
    // and the request is answered with InvalidSearchParameters.
    case c_StatusRxLiberado:
      if (!releasedAllowed) return false;
      q.text(" AND d.state = ").value(std::int64_t{c_EstadoLiberado});
      return true;
    default: return false;
  }
}

// A name pattern with "*" and "?" as a LIKE pattern ("\" escapes).
std::string likePattern(std::string_view pattern) {
  // Literal "%", "_" and "\" are escaped for the ESCAPE '\' clause used by the caller. For
  // example, rel*_a?.txt becomes rel%\_a_.txt.
  std::string out;
  for (const char c : pattern) {
    if (c == '*') out += '%';
    else if (c == '?') out += '_';
    else {
      if (c == '%' || c == '_' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

// Matches the text anywhere in the column: 50% becomes %50\%%.
std::string likeContaining(std::string_view text) {
  std::string out = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// A DOS date that does not decode, or a civil date that cannot be encoded, gives 0.
TDateTime fileDateTime(std::int64_t dosDate) {
  const auto civil = decodeDosDateTime(static_cast<std::uint32_t>(dosDate));
  if (!civil) return 0;
  return encodeDateTime(*civil).value_or(0);
}

// readEntry reads these columns by position, so their order must stay in step with it. The
// subquery yields one protocol record of the file, or NULL when there is none. The trailing space
// lets a WHERE clause be appended directly.
constexpr std::string_view c_EntryColumns =
    "SELECT f.isn, d.user_id, su.code, f.destination, f.entry_time, d.received_time, d.state, "
    "f.original_name, f.original_size, f.file_date, f.subject, f.sending_station, d.removed_by, "
    "d.removal_kind, d.removed_time, f.download_folder, f.stored_size, f.control_number, f.package_type, "
    "f.version_major, f.version_minor, f.version_release, f.version_build, f.receipt_category, f.signed, "
    "f.approved_time, (SELECT p.isn FROM protocol_data p WHERE p.file_isn = f.isn LIMIT 1) "
    "FROM deliveries d JOIN files f ON f.isn = d.isn JOIN users su ON su.id = f.sender_id ";

T_RegItemListaArquivos readEntry(const Statement& st) {
  T_RegItemListaArquivos e;
  e.v_IsnArquivo = static_cast<std::int32_t>(st.int64(0));
  e.v_Origem = st.text(2);
  e.v_Destinatario = st.text(3);
  e.v_DataEnvio = st.real(4);
  e.v_DataRecebUsuario = st.real(5);
  // Both reception dates come from the same delivery's received_time.
  e.v_DataRecebDestinatario = st.real(5);
  e.v_Status = static_cast<std::uint8_t>(st.int64(6));
  // Only the name: the folder the sender had it in is not the recipient's business.
  const std::string name = st.text(7);
  // Keeps what follows the last backslash or slash: C:\out\a.txt gives a.txt.
  const auto slash = name.find_last_of("\\/");
  e.v_NomeArquivo = slash == std::string::npos ? name : name.substr(slash + 1);
  // Sizes past 32 bits show as the largest the field holds.
  e.v_Tamanho = static_cast<std::uint32_t>(std::min<std::int64_t>(st.int64(8), 0xFFFFFFFF));
  e.v_DataArquivo = fileDateTime(st.int64(9));
  e.v_Assunto = st.text(10);
  e.v_EstacaoOrigem = st.text(11);
  e.v_ExcluidoPor = st.text(12);
  e.v_TipoExclusao = static_cast<std::uint8_t>(st.int64(13));
  e.v_DataExclusao = st.real(14);
  // True whenever any download folder was stored with the file.
  e.v_OutroDirDnload = !st.text(15).empty();
  e.v_TamanhoUpgrade = static_cast<std::uint32_t>(std::min<std::int64_t>(st.int64(16), 0xFFFFFFFF));
  e.v_NumControle = static_cast<std::int32_t>(st.int64(17));
  e.v_TipoPacote = static_cast<t_TipoPacote>(st.int64(18));
  e.v_Versao = {static_cast<std::uint16_t>(st.int64(19)), static_cast<std::uint16_t>(st.int64(20)),
                static_cast<std::uint16_t>(st.int64(21)), static_cast<std::uint16_t>(st.int64(22))};
  e.v_CategoriaRecibo = static_cast<t_CategoriaRecibo>(st.int64(23));
  e.v_Assinado = st.int64(24) != 0;
  // A file counts as approved when its approved time is non-zero.
  e.v_Aprovado = st.real(25) != 0;
  e.v_TemProtocolo = !st.isNull(26);
  // 0 when the file has no protocol record.
  e.v_IsnProtDados = st.isNull(26) ? 0 : static_cast<std::int32_t>(st.int64(26));
  return e;
}


// A continuation token: positive, never 0 (the first request's value).
std::int32_t newQueryToken() {
  // The four bytes are packed big-endian. v % 0x7FFFFFFE lies in 0..0x7FFFFFFD, so adding 1 gives
  // 1..0x7FFFFFFE: the result is always positive and fits an int32.
  const auto bytes = randomBytes(4);
  std::uint32_t v = 0;
  for (const unsigned char b : bytes) v = v << 8 | b;
  return static_cast<std::int32_t>(v % 0x7FFFFFFEu + 1);
}

// Empty when no user has that id.
std::string userCode(Database& db, std::int64_t userId) {
  auto st = db.prepare("SELECT code FROM users WHERE id = ?");
  st.bind(1, userId);
  return st.step() ? st.text(0) : std::string();
}

// The deliveries a first request matches, in the order they are served, or
// its "E" answer.
std::variant<std::vector<QueryCursor::Row>, T_RegTransacao> matchingDeliveries(Store& store,
                                                                               const LogonProfile& session,
                                                                               const T_RegConsultaArquivos& f) {
  using Rows = std::vector<QueryCursor::Row>;
  // Purge queries are refused for blocked users before anything else is looked at.
  if (f.v_Expurgo && session.rights.fields.v_BloqConsultaExpurgados) return errorAnswer(ErrorCode::OperationBlocked);
  Database& db = store.database();
  const std::int64_t contextId = session.context.id;
  const bool admin = session.rights.fields.v_Administrador;

  // The user whose mailbox is listed.
  std::int64_t me = session.user.id;
  // The role field names someone else only when it matches neither the session's code nor its
  // alternative login.
  if (!f.v_UsuarioLogon.empty() && !sameKey(f.v_UsuarioLogon, session.user.code) &&
      !sameKey(f.v_UsuarioLogon, session.alternativeLogin)) {
    if (!admin) return errorAnswer(ErrorCode::NoPermissionForFunction);
    const NamedCode role = resolveCode(store, contextId, f.v_UsuarioLogon);
    // The role must resolve to a user; a group or an unknown code is answered as unregistered.
    if (role.kind != NamedCode::User) return errorAnswer(ErrorCode::UserCodeNotRegistered);
    me = role.id;
  }

  SqlBuilder q;
  q.text("SELECT d.isn, d.user_id FROM deliveries d JOIN files f ON f.isn = d.isn WHERE f.context_id = ")
      .value(contextId);
  const std::string destination = f.v_Destinatario;
  if (destination.empty() || sameKey(destination, c_NomeTodos)) {
    q.text(" AND d.user_id = ").value(me);
  } else {
    const NamedCode d = resolveCode(store, contextId, destination);
    // An unknown destination is not an error: the query simply matches nothing.
    if (d.kind == NamedCode::None) return Rows{};
    if (d.kind == NamedCode::Group) {
      // Only deliveries of the listed user that came through that group; membership is not checked
      // here.
      q.text(" AND d.user_id = ").value(me).text(" AND d.via_group_id = ").value(d.id);
    } else if (d.id == me) {
      q.text(" AND d.user_id = ").value(me);
    } else {
      q.text(" AND d.user_id = ").value(d.id);
      // Without the receive right toward that user (and not an administrator), only the files the
      // listed user sent to them are listed.
      if (!admin && !UserPermissions(store, session).toward(PartyKind::User, d.id).receive)
        q.text(" AND f.sender_id = ").value(me);
    }
  }
  if (!f.v_Origem.empty()) {
    const NamedCode s = resolveCode(store, contextId, f.v_Origem);
    // A sender that is not a user matches nothing.
    if (s.kind != NamedCode::User) return Rows{};
    q.text(" AND f.sender_id = ").value(s.id);
  }
  // Evaluation stops at the first false, and any filter value out of range refuses the whole
  // request.
  if (!appendStateFilter(q, f.v_StatusUsuario, true) || !appendStateFilter(q, f.v_StatusDestinatario, false) ||
      !appendDateFilter(q, "f.entry_time", f.v_FlagData, f.v_DataEnvio, f.v_DataEnvioFinal, f.v_UsaHora))
    return errorAnswer(ErrorCode::InvalidSearchParameters);
  if (f.v_Expurgo) {
    q.text(" AND d.removed_time <> 0");
    switch (f.v_TipoExclusao) {
      case 0: break;
      case 1: q.text(" AND d.removal_kind = 1"); break;
      case 2: q.text(" AND d.removal_kind = 2"); break;
      default: return errorAnswer(ErrorCode::InvalidSearchParameters);
    }
    if (!f.v_OrigemExclusao.empty()) {
      const NamedCode by = resolveCode(store, contextId, f.v_OrigemExclusao);
      if (by.kind != NamedCode::User) return Rows{};
      // removed_by holds a user code, so the resolved id is turned back into the code; an
      // alternative login therefore matches by its user's code.
      q.text(" AND d.removed_by = ").value(userCode(db, by.id));
    }
    if (!appendDateFilter(q, "d.removed_time", f.v_FlagDataExclusao, f.v_DataExclusao, f.v_DataExclusaoFinal,
                          f.v_UsaHoraExclusao))
      return errorAnswer(ErrorCode::InvalidSearchParameters);
  } else {
    // Current and old deliveries are kept apart: the flag selects exactly one of the two sets.
    q.text(" AND d.removed_time = 0 AND d.old = ").value(std::int64_t{f.v_Historico ? 1 : 0});
  }
  const std::string pattern = f.v_RefArquivo;
  // "*" and "*.*" skip the condition, so names without a dot are listed too; "*.*" as a LIKE
  // pattern would require a dot.
  if (!pattern.empty() && pattern != "*" && pattern != "*.*")
    q.text(" AND f.original_name LIKE ").value(likePattern(pattern)).text(" ESCAPE '\\'");
  if (!f.v_Assunto.empty()) q.text(" AND f.subject LIKE ").value(likeContaining(f.v_Assunto)).text(" ESCAPE '\\'");
  if (f.v_IsnArquivo != 0) q.text(" AND f.isn = ").value(std::int64_t{f.v_IsnArquivo});
  if (f.v_NumControle != 0) q.text(" AND f.control_number = ").value(std::int64_t{f.v_NumControle});
  switch (f.v_TipoArqCons) {
    case 0: break;
    case 1: q.text(" AND f.receipt_category <> 0"); break;
    case 2: q.text(" AND f.receipt_category = 0"); break;
    default: return errorAnswer(ErrorCode::InvalidSearchParameters);
  }
  // Negative sizes are refused; 0 means that bound is absent.
  if (f.v_TamMinimo < 0 || f.v_TamMaximo < 0) return errorAnswer(ErrorCode::InvalidSearchParameters);
  if (f.v_TamMinimo > 0) q.text(" AND f.original_size >= ").value(f.v_TamMinimo);
  if (f.v_TamMaximo > 0) q.text(" AND f.original_size <= ").value(f.v_TamMaximo);
  // The ISN and user break ties, which keeps the served order fixed across pages.
  q.text(f.v_NaoOrdenar ? " ORDER BY d.isn, d.user_id" : " ORDER BY f.entry_time, d.isn, d.user_id");

  Rows rows;
  Statement st = q.prepare(db);
  while (st.step()) rows.push_back({static_cast<std::int32_t>(st.int64(0)), st.int64(1)});
  return rows;
}

}  // namespace

QueryOutcome serveQuery(Store& store, const LogonProfile& session, const T_RegTransacao& request,
                        const std::optional<QueryCursor>& cursor) {
  if (auto refused = checkRequest(request, wireSize<T_RegConsultaArquivos>)) return {*refused, std::nullopt};
  if (session.rights.fields.v_BloqConsultaArquivos) return {errorAnswer(ErrorCode::OperationBlocked), std::nullopt};
  const auto asked = payloadAs<T_RegConsultaArquivos>(request);

  QueryCursor next;
  // Both continuation values zero mark a first request; any cursor held from an earlier query is
  // replaced.
  if (asked.v_ContinuacaoA == 0 && asked.v_ContinuacaoB == 0) {
    auto matched = matchingDeliveries(store, session, asked);
    if (auto* refused = std::get_if<T_RegTransacao>(&matched)) return {*refused, std::nullopt};
    next.rows = std::move(std::get<std::vector<QueryCursor::Row>>(matched));
    // A fresh token for each query makes continuations of an earlier query fail the token check.
    next.token = newQueryToken();
  } else {
    // A continuation must carry the current token and exactly the position served so far.
    if (!cursor || asked.v_ContinuacaoB != cursor->token || asked.v_ContinuacaoA < 0 ||
        static_cast<std::size_t>(asked.v_ContinuacaoA) != cursor->position)
      return {errorAnswer(ErrorCode::InvalidSearchParameters), cursor};  // a walk in progress goes on
    next = *cursor;
  }

  Database& db = store.database();
  auto page = std::make_unique<T_RespListaArquivos>();
  // Prepared once and reset for each row of the page.
  Statement st = db.prepare(std::string(c_EntryColumns) + "WHERE d.isn = ? AND d.user_id = ?");
  std::size_t n = 0;
  // The position advances over skipped rows too, so a page may hold fewer entries while more
  // remain. With 80 matches and 35 per page, the first page serves positions 0 to 34 (A = 35), the
  // second 35 to 69 (A = 70), and the third the last 10, with no cursor.
  for (; n < c_ItensPorPagina && next.position < next.rows.size(); ++next.position) {
    const QueryCursor::Row& row = next.rows[next.position];
    st.reset();
    st.bind(1, std::int64_t{row.isn}).bind(2, row.userId);
    // A delivery gone since the first page (its file purged for good) is
    // left out.
    if (st.step()) page->v_Itens[n++] = readEntry(st);
  }
  page->v_Quantidade = static_cast<std::uint16_t>(n);
  QueryOutcome outcome;
  // The cursor is returned only while rows remain; after the last page a continuation finds none
  // and is refused.
  if (next.position < next.rows.size()) {
    page->v_HaMais = true;
    page->v_ContinuacaoA = static_cast<std::int32_t>(next.position);
    page->v_ContinuacaoB = next.token;
    outcome.cursor = std::move(next);
  }
  // The whole page travels, as peers expect, its unused entries zero.
  setPayload(outcome.answer, c_TipoRegPedido, *page);
  return outcome;
}

T_RegTransacao servePoll(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  // Uses the wall clock as the source of the answer's date.
  return servePoll(store, session, request, nowDateTime);
}

T_RegTransacao servePoll(Store& store, const LogonProfile& session, const T_RegTransacao& request,
                         const std::function<double()>& now) {
  if (auto refused = checkRequest(request, wireSize<T_RegPerguntaArquivos>)) return *refused;
  if (session.rights.fields.v_BloqConsultaArquivos) return errorAnswer(ErrorCode::OperationBlocked);
  const auto asked = payloadAs<T_RegPerguntaArquivos>(request);
  Database& db = store.database();
  const std::int64_t contextId = session.context.id;

  SqlBuilder q;
  q.text("SELECT 1 FROM deliveries d JOIN files f ON f.isn = d.isn WHERE f.context_id = ").value(contextId);
  // Removed deliveries never count; current and old ones both do.
  q.text(" AND d.removed_time = 0");
  const std::int64_t me = session.user.id;
  if (asked.v_Destinatario.empty()) {
    q.text(" AND d.user_id = ").value(me);
  } else {
    const NamedCode d = resolveCode(store, contextId, asked.v_Destinatario);
    if (d.kind == NamedCode::None) return errorAnswer(ErrorCode::RecipientNotFound);
    // A user is accepted when it is the caller, or for an administrator any user of the context.
    if (d.kind == NamedCode::User && (d.id == me || session.rights.fields.v_Administrador)) {
      q.text(" AND d.user_id = ").value(d.id);
    } else if (d.kind == NamedCode::Group && isMember(db, d.id, me)) {
      q.text(" AND d.user_id = ").value(me).text(" AND d.via_group_id = ").value(d.id);
    } else {
      return errorAnswer(ErrorCode::NoPermissionForFunction);
    }
  }
  if (!asked.v_Origem.empty()) {
    const NamedCode s = resolveCode(store, contextId, asked.v_Origem);
    // An unknown sender is not an error: the condition matches nothing and the answer reports no
    // files.
    if (s.kind != NamedCode::User) q.text(" AND 0");
    else q.text(" AND f.sender_id = ").value(s.id);
  }
  // The date is one the server handed out: compared to the second.
  if (!appendStateFilter(q, asked.v_StatusRx, true) ||
      !appendDateFilter(q, "f.entry_time", asked.v_FlagData, asked.v_UltimaDataConsulta, 0, true))
    return errorAnswer(ErrorCode::InvalidSearchParameters);
  // Only existence matters, so one row is enough.
  q.text(" LIMIT 1");

  T_RespPerguntaArquivos answer;
  answer.v_DataProximaConsulta = now();
  answer.v_HaArquivos = q.prepare(db).step();
  return makeTransacao(c_TipoRegPedido, answer);
}

T_RegTransacao serveLink(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  // Only request records are accepted.
  if (request.v_TipoReg != c_TipoRegPedido) return errorAnswer(ErrorCode::TransactionSequence);
  // 391 bytes and 26 per addressee: at least one, at most 50.
  const std::size_t size = request.v_TamInfo;
  // The size must leave room for at least one addressee, with the remainder made of whole code
  // entries. With the sizes noted above, 443 gives 2 addressees, while 450 is refused because 59
  // is not a multiple of 26.
  if (size < tamanhoLinkArquivo(1) || (size - tamanhoLinkArquivo(0)) % wireSize<T_RegCodigo> != 0)
    return errorAnswer(ErrorCode::InvalidDataReceived);
  const std::size_t n = (size - tamanhoLinkArquivo(0)) / wireSize<T_RegCodigo>;
  // The size and count checks come before the rights check, and all of them before any row is
  // touched.
  if (n > c_MaxDestinosLink) return errorAnswer(ErrorCode::TooManyRecipients);
  if (session.rights.fields.v_BloqTransmiteArquivos) return errorAnswer(ErrorCode::NoTransmitPermission);
  const auto link = payloadAs<T_RegLinkArquivo>(request);

  Database& db = store.database();
  // Every delivery added below is committed together at the end; the refusals that return before
  // the commit come before any change is made.
  Transaction txn(db);
  // A recipient may link (forward) the file; failing that, its sender within the same context may.
  bool mayLink = fileForRecipient(store, link.v_IsnArquivo, session.user.id).has_value();
  if (!mayLink) {
    auto sent = db.prepare("SELECT 1 FROM files WHERE isn = ? AND context_id = ? AND sender_id = ?");
    sent.bind(1, std::int64_t{link.v_IsnArquivo}).bind(2, session.context.id).bind(3, session.user.id);
    mayLink = sent.step();
  }
  // Anyone else gets FileNotFound, so the file's existence is not revealed to them.
  if (!mayLink) return errorAnswer(ErrorCode::FileNotFound);

  // The record's name and size (whose high word travels only with 50
  // addressees) are the client's copy: the stored file is what is linked.
  const UserPermissions permissions(store, session);
  auto answer = std::make_unique<T_RespLinkArquivo>();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& addressee = link.v_Destinos[i].v_Codigo;
    // The send permission is checked first; a refused addressee is neither resolved nor given
    // deliveries.
    ErrorCode code = permissions.maySendTo(addressee);
    if (code == ErrorCode::Success) {
      const auto recipients = resolveAddressee(store, session.context.id, addressee);
      // Resolving first turns an unknown addressee into its own error code rather than the
      // NotFound that addDeliveries would throw.
      if (!recipients) {
        code = ErrorCode::RecipientNotFound;
      } else if (addDeliveries(store, link.v_IsnArquivo, addressee) == 0 && !recipients->empty()) {
        // Everyone it reaches has the file already (also by an earlier
        // addressee of this call).
        code = ErrorCode::FileAlreadySentToUser;
      }
    }
    // Every addressee gets an entry, with its code and text, success included.
    answer->v_Erros[i] = {wireCode(code), errorText(code)};
  }
  txn.commit();
  T_RegTransacao out;
  setPayload(out, c_TipoRegControle, *answer);
  // The answer's length covers only the n error entries filled in, though the whole record is set.
  out.v_TamInfo = static_cast<std::uint16_t>(n * wireSize<T_RegErro>);
  return out;
}

}  // namespace velmar::server
