/*
 * Implements the outbox window's rules as free functions over OutboxModel and plain structs; the
 * window supplies the state and applies the results. Removal, clearing and closing delete only the
 * files the outbox made. Those are composed messages, meaning rows in the messages folder whose
 * state is not c_EnviadoOk, and ".Parts" partition folders that no other pending row uses.
 * Deletion errors are logged, never thrown. The remaining functions only compute values: enable
 * flags, the fields' starting values, key mappings and the data of the properties dialog.
 */
#include "mailboxes/outbox_rules.h"

#include <algorithm>
#include <system_error>

#include "common/message_box.h"
#include "common/text_routines.h"
#include "common/utf8_text.h"
#include "mailboxes/outbox_additions.h"

namespace velmar {

namespace {

std::string withoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Any other State text counts as never sent, the empty one included.
bool neverSent(const OutboxRow& row) { return row[OutboxColumn::State] != c_EnviadoOk; }

void deleteFile(const std::filesystem::path& file, const OutboxFiles& files) {
  std::error_code ec;
  // The error_code overload does not throw. A file that is already gone is not an error for
  // remove, so nothing is logged for it.
  std::filesystem::remove(file, ec);
  if (ec && files.log) files.log("N\u00E3o conseguiu apagar " + file.string() + ": " + ec.message());
}

// A partition folder the outbox made ("<name>.<checksum>.Parts") goes with
// its files once no pending row other than `row` needs it (f_ParticaoEmUso).
// A column that names any other folder is left alone.
void deletePartitionFolder(const OutboxModel& model, std::size_t row, const OutboxFiles& files) {
  const std::string folder = model.row(row)[OutboxColumn::PartitionFolder];
  if (folder.empty()) return;
  // Trailing separators are removed first; otherwise filename() of "x.Parts/" would be empty and
  // the extension test would fail.
  const std::filesystem::path path(withoutTrailingSeparator(folder));
  if (path.filename().extension() != ".Parts") return;
  // The row itself is passed so that it does not count as a user of its own folder.
  if (f_ParticaoEmUso(model, folder, row)) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec && files.log) files.log("N\u00E3o conseguiu apagar " + path.string() + ": " + ec.message());
}

}  // namespace

bool isComposedMessage(const OutboxRow& row, const std::string& messageFolder) {
  if (messageFolder.empty()) return false;
  // Both sides are trimmed and upper-cased, so "/msg/" matches "/MSG". An empty messages folder
  // matches no row.
  return upperText(withoutTrailingSeparator(row[OutboxColumn::Folder])) ==
         upperText(withoutTrailingSeparator(messageFolder));
}

void p_ExcluiItem(OutboxModel& model, std::optional<std::size_t> row, const OutboxFiles& files,
                  const std::filesystem::path& keep) {
  // A missing or stale index shows the notice and leaves the model unchanged.
  if (!row || *row >= model.rowCount()) {
    p_Aviso(c_MsgSelecioneItem);
    return;
  }
  const OutboxRow& r = model.row(*row);
  // Marked rows keep their message file. The file and the partition are handled before removeRows,
  // because both read the row, and `r` refers into the vector that removeRows erases from.
  if (!model.marks().marked(*row) && isComposedMessage(r, files.messageFolder) && neverSent(r)) {
    const std::filesystem::path message(r.path());
    // The paths are compared lexically, without touching the filesystem: "/a/./b" equals "/a/b".
    if (keep.empty() || message.lexically_normal() != keep.lexically_normal()) deleteFile(message, files);
  }
  deletePartitionFolder(model, *row, files);
  model.removeRows({*row});
}

bool p_ExcluiItensMarcados(OutboxModel& model, const OutboxFiles& files) {
  if (!f_Pergunta(c_MsgConfirmaRemocao, c_TituloAtencao)) return false;
  const std::vector<std::size_t> marked = model.markedRows();
  // The list is taken once and walked from the end, so each removal leaves the lower indices still
  // to be visited valid. These rows are marked, so their message files are kept.
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) p_ExcluiItem(model, *it, files);
  return true;
}

void p_ApagaMensagensTx(const OutboxModel& model, bool marcados, const OutboxFiles& files) {
  for (std::size_t r = 0; r < model.rowCount(); ++r) {
    const OutboxRow& row = model.row(r);
    if (model.marks().marked(r) == marcados && isComposedMessage(row, files.messageFolder) && neverSent(row))
      deleteFile(row.path(), files);
  }
}

bool p_LimpaCaixaSaida(OutboxModel& model, const OutboxFiles& files) {
  if (!f_Pergunta(c_MsgConfirmaLimpeza, c_TituloAtencao)) return false;
  // Only the files of marked messages are deleted here.
  p_ApagaMensagensTx(model, true, files);
  // Partition folders are checked while the model still holds every row, last row first, before
  // clear() empties the model.
  for (std::size_t r = model.rowCount(); r-- > 0;) deletePartitionFolder(model, r, files);
  model.clear();
  if (!files.listFile.empty()) deleteFile(files.listFile, files);
  return true;
}

std::optional<std::size_t> p_Clonar(OutboxModel& model, std::optional<std::size_t> row) {
  if (!row || *row >= model.rowCount()) return std::nullopt;
  OutboxRow copy = model.row(*row);
  return model.appendRow(std::move(copy), model.marks().marked(*row));
}

OutboxCloseStep outboxCloseStep(bool transmitting, bool mayInteract, std::size_t marked) {
  // A transmission refuses the close whatever the other inputs are.
  if (transmitting) return OutboxCloseStep::Refuse;
  if (mayInteract && marked > 0) return OutboxCloseStep::AskToSend;
  return OutboxCloseStep::Close;
}

void p_FechaCaixaSaida(const OutboxModel& model, const OutboxFiles& files, bool mayInteract) {
  // Unmarked message files go even when the list file is not written. Marked rows are what the
  // list file keeps.
  p_ApagaMensagensTx(model, false, files);
  if (mayInteract && !files.listFile.empty()) f_GravaListaArquivos(model, files.listFile, files.log);
}

bool p_HabilitacaoBtEnviar(bool transmitting, std::size_t marked, std::string_view reference) {
  // The button is enabled by marked rows, or by a reference that is not empty after f_Texto.
  return !transmitting && (marked > 0 || !f_Texto(reference).empty());
}

bool isPackageRow(const OutboxRow& row) {
  const t_TipoPacote type = row.packageType();
  return type == t_TipoPacote::tpPacoteSimples || type == t_TipoPacote::tpPacoteComposto ||
         type == t_TipoPacote::tpPacotePasta;
}

OutboxMenuState outboxMenuState(const OutboxModel& model, const OutboxMenuInput& input) {
  OutboxMenuState s;
  // A focus index past the end counts as no focus.
  const bool focused = input.focused && *input.focused < model.rowCount();
  const bool rowCommands = input.listEnabled && input.rows > 0 && focused;
  s.remove = s.clone = s.properties = rowCommands;
  s.clear = input.rows > 0;
  s.print = input.rows > 0;
  s.paste = input.clipboardHasFiles;
  // Unlike the row commands, this ignores listEnabled.
  s.packageContents = focused && isPackageRow(model.row(*input.focused));
  return s;
}

OutboxFormFields p_InicializaCamposDoForm(const T_RegCfgCliente& cfg, const std::string& transmissionFolder) {
  OutboxFormFields f;
  f.reference = withoutTrailingSeparator(transmissionFolder) + "/*.*";
  f.subject = cfg.v_AssuntoPadrao;
  f.fixFolder = cfg.v_FixarDirDnLoadRemoto;
  // Without fixFolder, the folder stays empty and mandatory stays false.
  if (f.fixFolder) {
    f.folder = cfg.v_DirDnloadRemoto;
    f.mandatory = cfg.v_DirDnloadobrigatorio;
  }
  return f;
}

bool suggestedFolderChecksEnabled(std::string_view folder) { return !f_Texto(folder).empty(); }

DestinationField p_PreencheCamposLogado(bool loggedOn, const T_RespLogonOk& logon) {
  DestinationField d;
  // When logged off, the field keeps every default: empty and disabled.
  if (!loggedOn) return d;
  d.text = logon.v_UserDestPadrao;
  d.enabled = true;
  d.pickerVisible = logon.v_ArvoreUserDestino;
  // Without the destination tree, the field is read-only and the picker is hidden; with it, the
  // field is editable and the picker is shown.
  d.readOnly = !logon.v_ArvoreUserDestino;
  return d;
}

DestinationKeyAction destinationKeyAction(std::string_view fieldText, DestinationKey key, char32_t character) {
  using K = DestinationKeyAction::Kind;
  switch (key) {
    case DestinationKey::Enter: return {K::Add, {}};
    case DestinationKey::CtrlB: return {K::Pick, {}};
    case DestinationKey::Character: break;
  }
  const bool blank = f_Texto(fieldText).empty();
  switch (character) {
    case U'*': return {K::Replace, blank ? std::string("TODOS") : std::string(fieldText) + ";TODOS"};
    case U' ': return blank ? DestinationKeyAction{K::Swallow, {}} : DestinationKeyAction{K::Insert, ";"};
    case U',':
    case U'|': return {K::Insert, ";"};
    default: return {K::Pass, {}};
  }
}

std::string outboxCaption(bool loggedOn, const std::string& user) {
  std::string caption = c_TituloCaixaSaida;
  if (loggedOn) caption += " por '" + user + "'";
  return caption;
}

OutboxProperties propertiesOf(const OutboxRow& row, const std::string& defaultDestination) {
  OutboxProperties p;
  p.name = row[OutboxColumn::Name];
  p.subject = row[OutboxColumn::Subject];
  p.destinations = row[OutboxColumn::Addressees];
  // A destination that is blank after f_Texto is replaced by the default.
  if (f_Texto(p.destinations).empty()) p.destinations = defaultDestination;
  p.folder = row[OutboxColumn::SuggestedFolder];
  p.suggestFolder = !f_Texto(p.folder).empty();
  p.mandatory = f_EhSim(row[OutboxColumn::Mandatory]);
  return p;
}

std::optional<std::string> propertiesError(const OutboxProperties& p) {
  if (f_Texto(p.destinations).empty()) return std::string(c_MsgInformeDestinatario);
  if (f_Texto(p.subject).empty()) return std::string(c_MsgInformeAssunto);
  return std::nullopt;
}

void applyProperties(OutboxRow& row, const OutboxProperties& p) {
  row[OutboxColumn::Subject] = p.subject;
  row[OutboxColumn::Addressees] = f_NormalizaDestinatarios(p.destinations);
  row[OutboxColumn::SuggestedFolder] = p.suggestFolder ? p.folder : std::string();
  // Mandatory is stored as yes only when a folder is suggested; clearing the suggestion clears
  // both the folder and the flag.
  row[OutboxColumn::Mandatory] = f_SimNao(p.suggestFolder && p.mandatory);
}

}  // namespace velmar
