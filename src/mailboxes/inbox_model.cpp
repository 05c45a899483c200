/*
 * Presents the entries of an inbox query as list rows. setEntries replaces the entries and resets
 * the per-row state texts and marks together, so all three stay the same length, and each mutator
 * announces its change through notify so views redraw. cellText turns each raw field into its
 * column's display text, while integerValue, dateValue and cellEmpty give the sorting and
 * emptiness code raw numbers and dates for the numeric and date columns, falling back to ListModel
 * for the rest. A state text set by an operation overrides the status-derived text of column 4
 * until the next setEntries.
 */
#include "mailboxes/inbox_model.h"

#include <QString>

#include <charconv>

#include "mailboxes/query_date.h"

namespace velmar {

namespace {

// The order here must match the Column enum, because cellText and the value methods cast the
// column index straight to Column; the kind given to each column decides how ListModel sorts it.
std::vector<ListColumn> inboxColumns() {
  using K = ColumnKind;
  // Dates: 3, 7, 8, 9, 19; numbers: 5, 10, 18; texts: the rest.
  return {
      {"Nome", K::Text},
      {"Assunto", K::Text},
      {"Enviado por", K::Text},
      {"Data do envio", K::Date},
      {"Pelo usuário corrente", K::Text},
      {"Tamanho", K::Integer},
      {"Destinatário", K::Text},
      {"Data do arquivo", K::Date},
      {"Recebido pelo usuário corrente", K::Date},
      {"Recebido pelo destinatário", K::Date},
      {"Núm.Controle", K::Integer},
      {"Protocolo", K::Text},
      {"Num.Prot.", K::Text},
      {"Outro Dir.Dn", K::Text},
      {"Id.Entrada", K::Text},
      {"Versão", K::Text},
      {"Log.Altern.Origem", K::Text},
      {"Estação Origem", K::Text},
      {"ISN", K::Integer},
      {"Data Exclusão", K::Date},
      {"Tipo Exclusão", K::Text},
      {"Excluído por", K::Text},
      {"Categoria Recibo", K::Text},
      {"TipoPacote", K::Text},
      {"Cod.Status", K::Text},
      {"Assinatura", K::Text},
      {"Aprovado", K::Text},
  };
}

// Goes through QString so that the UTF-8 text is upper-cased as Unicode, accented letters
// included, rather than byte by byte.
std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

std::string simNao(bool v) { return v ? "Sim" : "Não"; }

// A date that may be absent (0).
std::string optionalDate(TDateTime v) { return v == 0 ? std::string() : dateTimeText(v); }

}  // namespace

// Calling std::to_chars with no format gives the shortest round-tripping text, and 32 bytes exceed
// any double's shortest form, so r.ptr ends the written number; for example 45123.5 gives
// "45123.5".
std::string exactNumberText(double value) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

InboxModel::InboxModel() : ListModel(inboxColumns()) {}

// The entries, state texts and marks are sized together here, and setStateText and setMarked rely
// on row indices valid for all three. Marks are reset before auto-marking so that none survive
// from the previous query. The auto-marks go straight to v_Marks without per-row notices, and the
// single Reset notification covers the whole replacement.
void InboxModel::setEntries(std::vector<T_RegItemListaArquivos> entries, bool markNotReceived) {
  v_Entries = std::move(entries);
  v_StateTexts.assign(v_Entries.size(), std::string());
  v_Marks.reset(v_Entries.size());
  if (markNotReceived)
    for (std::size_t r = 0; r < v_Entries.size(); ++r)
      if (v_Entries[r].v_Status == c_EstadoNaoRecebido) v_Marks.setMarked(r, true);
  notify({ModelChange::Kind::Reset});
}

// at() throws std::out_of_range for a row past the end instead of growing the vector; only that
// one row is announced as changed.
void InboxModel::setStateText(std::size_t row, std::string text) {
  v_StateTexts.at(row) = std::move(text);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

// Writes into the stored entry, so cellText, dateValue and cellEmpty for columns 8 and 9 see the
// new dates at once.
void InboxModel::setReceptionDates(std::size_t row, TDateTime byUser, TDateTime byAddressee) {
  T_RegItemListaArquivos& e = v_Entries.at(row);
  e.v_DataRecebUsuario = byUser;
  e.v_DataRecebDestinatario = byAddressee;
  notify({ModelChange::Kind::RowChanged, row, 1});
}

// Returns without notifying when the mark already has the requested value, so repeated calls cause
// no redraw.
void InboxModel::setMarked(std::size_t row, bool marked) {
  if (v_Marks.marked(row) == marked) return;
  v_Marks.setMarked(row, marked);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

// Hands every row index 0..n-1 to ListMarks::markedRows, which selects the marked ones from that
// list.
std::vector<std::size_t> InboxModel::markedRows() const {
  std::vector<std::size_t> all(v_Entries.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return v_Marks.markedRows(all);
}

// A linear scan in which the first matching row wins when ISNs repeat. The returned pointer points
// into v_Entries and is invalidated by the next setEntries.
const T_RegItemListaArquivos* InboxModel::findIsn(std::int32_t isn) const {
  for (const T_RegItemListaArquivos& e : v_Entries)
    if (e.v_IsnArquivo == isn) return &e;
  return nullptr;
}

// at() checks the row, but the column cast is unchecked; an index past Approved leaves the switch
// and yields the empty text.
std::string InboxModel::cellText(std::size_t row, std::size_t column) const {
  const T_RegItemListaArquivos& e = v_Entries.at(row);
  switch (static_cast<Column>(column)) {
    case Name: return e.v_NomeArquivo;
    case Subject: return e.v_Assunto;
    case Sender: return upper(e.v_Origem);
    case SentDate: return dateTimeText(e.v_DataEnvio);
    case UserState:
      // A state text set by an operation takes precedence over the entry's status; for example,
      // after a release the row reads "*Arquivo Liberado*" without a new query.
      if (!v_StateTexts.at(row).empty()) return v_StateTexts[row];
      switch (e.v_Status) {
        case c_EstadoLiberado: return "*Arquivo Liberado*";
        case c_EstadoRecebido: return "(Já Recebido Antes)";
        case c_EstadoNaoRecebido: return "Não Recebido";
        // Any status other than the three known states is shown as its bare number.
        default: return std::to_string(e.v_Status);
      }
    case Size: return std::to_string(e.v_Tamanho);
    case Addressee: return upper(e.v_Destinatario);
    // The file date is normalised by f_AjustaData before formatting, and dateValue and cellEmpty
    // apply the same step so that sorting and emptiness agree with the text.
    case FileDate: return dateTimeText(f_AjustaData(e.v_DataArquivo));
    case ReceivedByUser: return optionalDate(e.v_DataRecebUsuario);
    case ReceivedByAddressee: return optionalDate(e.v_DataRecebDestinatario);
    // A zero control number means none and is shown as "-" rather than "0".
    case ControlNumber: return e.v_NumControle == 0 ? "-" : std::to_string(e.v_NumControle);
    case Protocol: return simNao(e.v_TemProtocolo);
    case ProtocolDataNumber: return std::to_string(e.v_IsnProtDados);
    case OtherFolder: return simNao(e.v_OutroDirDnload);
    // Shows the entry date as the raw double's text, so it can be read back exactly, unlike the
    // formatted date of column 3.
    case EntryId: return exactNumberText(e.v_DataEnvio);
    case Version: {
      const auto& v = e.v_Versao;
      if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) return {};
      return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
             std::to_string(v[3]);
    }
    case AlternativeLogin: return e.v_LoginAlternativoOrigem.empty() ? "*" : e.v_LoginAlternativoOrigem;
    case SourceStation: return e.v_EstacaoOrigem;
    case Isn: return std::to_string(e.v_IsnArquivo);
    case RemovalDate: return optionalDate(e.v_DataExclusao);
    case RemovalKind:
      // The kind is shown only once a removal date is set; type 1 reads as removed by a user and
      // any other value as removed by purge.
      if (e.v_DataExclusao == 0) return {};
      return e.v_TipoExclusao == 1 ? "Por usuário" : "Por expurgo";
    case RemovedBy: return e.v_ExcluidoPor;
    case ReceiptCategory: return std::to_string(static_cast<int>(e.v_CategoriaRecibo));
    case PackageType: return std::to_string(static_cast<int>(e.v_TipoPacote));
    case StatusCode: return std::to_string(e.v_Status);
    case Signed: return simNao(e.v_Assinado);
    case Approved: return e.v_Aprovado ? "Aprovado" : "";
  }
  // Reached only for a column index outside the enum.
  return {};
}

// Gives the sort code the raw numbers of the Integer columns, so that sizes 9 and 10 order
// numerically rather than as texts; ControlNumber sorts by 0 even though it shows "-".
std::int64_t InboxModel::integerValue(std::size_t row, std::size_t column) const {
  const T_RegItemListaArquivos& e = v_Entries.at(row);
  switch (static_cast<Column>(column)) {
    case Size: return e.v_Tamanho;
    case ControlNumber: return e.v_NumControle;
    case Isn: return e.v_IsnArquivo;
    default: return ListModel::integerValue(row, column);
  }
}

// Absent reception and removal dates come back as 0, the same value that optionalDate treats as no
// date.
TDateTime InboxModel::dateValue(std::size_t row, std::size_t column) const {
  const T_RegItemListaArquivos& e = v_Entries.at(row);
  switch (static_cast<Column>(column)) {
    case SentDate: return e.v_DataEnvio;
    case FileDate: return f_AjustaData(e.v_DataArquivo);
    case ReceivedByUser: return e.v_DataRecebUsuario;
    case ReceivedByAddressee: return e.v_DataRecebDestinatario;
    case RemovalDate: return e.v_DataExclusao;
    default: return ListModel::dateValue(row, column);
  }
}

// Decides whether a date cell is empty by decoding the date instead of formatting its text,
// following the same rules as cellText.
bool InboxModel::cellEmpty(std::size_t row, std::size_t column) const {
  const T_RegItemListaArquivos& e = v_Entries.at(row);
  // As cellText: dateTimeText is empty exactly for a value that is no date,
  // optionalDate for 0 too.
  const auto noDate = [](TDateTime v) { return !decodeDateTime(v).has_value(); };
  switch (static_cast<Column>(column)) {
    case SentDate: return noDate(e.v_DataEnvio);
    case FileDate: return noDate(f_AjustaData(e.v_DataArquivo));
    case ReceivedByUser: return e.v_DataRecebUsuario == 0 || noDate(e.v_DataRecebUsuario);
    case ReceivedByAddressee: return e.v_DataRecebDestinatario == 0 || noDate(e.v_DataRecebDestinatario);
    case RemovalDate: return e.v_DataExclusao == 0 || noDate(e.v_DataExclusao);
    default: return ListModel::cellEmpty(row, column);
  }
}

}  // namespace velmar
