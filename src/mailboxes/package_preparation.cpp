/*
 * Gathers files and folders into a package selection and binds them into one package file.
 * Qt-based helpers list folders and stat entries into PackageItem values; PackageSelection keeps
 * the chosen items in order, unique by absolute path. PackagePreparation holds the subject, the
 * selection, the last package path and the result; p_Empacota feeds the selection to THKStreams,
 * picks the package type and output name, and on success stores a PreparedPackage. The package
 * path survives later packs until p_NovoPacote clears it, so "Empacotar" again rewrites the same
 * file.
 */
#include "mailboxes/package_preparation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cipher/package_key.h"
#include "common/date_time.h"
#include "common/integrity.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "common/picture_format.h"
#include "config/config_record.h"
#include "config/script_state.h"
#include "mailboxes/file_type_text.h"
#include "mailboxes/list_model.h"
#include "mailboxes/wait_notice.h"
#include "packages/hk_streams.h"
#include "packages/package_names.h"
#include "common/private_files.h"

namespace fs = std::filesystem;

namespace velmar {
namespace {

// exists() is false for a broken link, so callers skip it. The absolute path is the identity
// PackageSelection compares, and `modified` is in seconds since the Unix epoch.
std::optional<PackageItem> statItem(const QFileInfo& info) {
  if (!info.exists()) return std::nullopt;
  PackageItem item;
  item.path = info.absoluteFilePath().toStdString();
  item.folder = info.isDir();
  item.size = item.folder ? 0 : info.size();
  item.modified = info.lastModified().toSecsSinceEpoch();
  return item;
}

constexpr QDir::Filters kEveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// apNone, or any value outside the switch, yields an empty verb.
const char* actionText(TProgressAction action) {
  switch (action) {
    case TProgressAction::apPacking: return "Empacotando";
    case TProgressAction::apCompressing: return "Compactando";
    case TProgressAction::apEncrypting: return "Criptografando";
    case TProgressAction::apDecrypting: return "Descriptografando";
    case TProgressAction::apDecompressing: return "Descompactando";
    case TProgressAction::apUnpacking: return "Desempacotando";
    case TProgressAction::apFinished: return "Concluído";
    case TProgressAction::apNone: break;
  }
  return "";
}

}  // namespace

std::string PackageItem::name() const { return f_NomeArquivo(path); }

std::string PackageItem::dateText() const {
  const auto value = dateTimeFromUnix(modified);
  return value ? dateTimeText(*value) : std::string();
}

std::uint32_t PackageItem::dosDate() const { return dosDateTimeFromUnix(modified); }

std::optional<PackageItem> f_ItemPacote(const std::string& path, FileTypeTexts& types) {
  auto item = statItem(QFileInfo(QString::fromStdString(path)));
  // The type text is set only when the path exists; a folder gets the selected-folder text, not
  // the contents-list one.
  if (item) item->typeText = item->folder ? c_TipoPastaSelecionada : types.f_TipoArquivo(item->path);
  return item;
}

// Folders come first, then entries by name; files keep an empty type text.
std::vector<PackageItem> f_ConteudoPasta(const std::string& folder) {
  std::vector<PackageItem> out;
  const QFileInfoList entries =
      QDir(QString::fromStdString(folder)).entryInfoList(kEveryEntry, QDir::Name | QDir::DirsFirst);
  for (const QFileInfo& info : entries) {
    auto item = statItem(info);
    if (!item) continue;  // a broken link
    if (item->folder) item->typeText = c_TipoPastaConteudo;
    out.push_back(std::move(*item));
  }
  return out;
}

std::vector<std::string> f_SubPastas(const std::string& folder) {
  std::vector<std::string> out;
  const QDir dir(QString::fromStdString(folder));
  for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
    out.push_back(info.absoluteFilePath().toStdString());
  return out;
}

bool f_TemSubPastas(const std::string& folder) {
  const QDir dir(QString::fromStdString(folder));
  return !dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

bool f_RaizDeDisco(const std::string& path) { return QDir(QString::fromStdString(path)).isRoot(); }

std::vector<std::string> f_PartesReferencia(const std::string& field) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // `start <= size` lets the last part, or an empty one after a trailing ";", be read; find's npos
  // is clamped to the size. Parts blank after trimming spaces and tabs are dropped, so "a; ;b"
  // gives two paths.
  while (start <= field.size()) {
    const std::size_t end = std::min(field.find(';', start), field.size());
    std::string part = field.substr(start, end - start);
    const auto first = part.find_first_not_of(" \t");
    part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(" \t") - first + 1);
    if (!part.empty()) {
      part = f_SemSeparador(part);
      std::error_code ec;
      const fs::path full = fs::absolute(localPath(part), ec);
      // When fs::absolute fails, the trimmed part is kept as typed; otherwise it is made absolute
      // and normalised ("x/./y" becomes ".../x/y") with any trailing separator removed again.
      out.push_back(ec ? part : f_SemSeparador(full.lexically_normal().string()));
    }
    start = end + 1;
  }
  return out;
}

std::string f_TamanhoConteudo(std::int64_t size) {
  // The picture pads with leading blanks, which are trimmed; an all-blank result is returned as it
  // is.
  std::string text = f_FormataPicture(std::to_string(size), "@n #########9");
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? text : text.substr(first);
}

bool PackageSelection::add(PackageItem item) {
  // Duplicates are found by exact, case-sensitive path text.
  if (std::any_of(v_Items.begin(), v_Items.end(), [&](const PackageItem& i) { return i.path == item.path; }))
    return false;
  v_Items.push_back(std::move(item));
  return true;
}

void PackageSelection::remove(std::vector<std::size_t> indices) {
  // Indices are sorted and made unique, then erased from the highest down so each erase leaves the
  // lower indices valid; {0,2,2} on three items removes item 2, then item 0. Out-of-range indices
  // are ignored.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    if (*it < v_Items.size()) v_Items.erase(v_Items.begin() + static_cast<std::ptrdiff_t>(*it));
}

void PackageSelection::reorder(const std::vector<std::string>& paths) {
  std::vector<PackageItem> ordered;
  for (const std::string& path : paths) {
    // A path not in the selection, or named a second time, finds nothing, because moved items are
    // erased as they are taken.
    auto it = std::find_if(v_Items.begin(), v_Items.end(), [&](const PackageItem& i) { return i.path == path; });
    if (it == v_Items.end()) continue;
    ordered.push_back(std::move(*it));
    v_Items.erase(it);
  }
  for (PackageItem& rest : v_Items) ordered.push_back(std::move(rest));
  v_Items = std::move(ordered);
}

std::string PackageSelection::statusText() const {
  return std::to_string(v_Items.size()) + " itens selecionados para o pacote";
}

std::string PackageSelection::p_AdicionaCaminho(const std::string& path, FileTypeTexts& types) {
  const std::string name = f_NomeArquivo(path);
  // With a wildcard the pattern is matched in its folder ("." when there is none); each match is
  // added, duplicates are refused quietly, and no refusal text is returned even when nothing
  // matches.
  if (hasWildcard(name)) {
    const QDir dir(QString::fromStdString(f_PastaArquivo(path).empty() ? std::string(".") : f_PastaArquivo(path)));
    for (const QFileInfo& info : dir.entryInfoList({QString::fromStdString(name)}, kEveryEntry, QDir::Name))
      if (auto item = f_ItemPacote(info.absoluteFilePath().toStdString(), types)) add(std::move(*item));
    return {};
  }
  auto item = f_ItemPacote(path, types);
  // A folder is accepted whatever its size; a missing or zero-byte file is refused. A duplicate
  // path still returns "" although add refuses it.
  if (!item || (!item->folder && item->size <= 0)) return "Arquivo " + path + " não acessível!";
  add(std::move(*item));
  return {};
}

PackagePreparation::PackagePreparation(PackagePreparationSetup setup) : v_Setup(std::move(setup)) {}

void PackagePreparation::setSubject(const std::string& subject) {
  // An empty subject, or one of only spaces and tabs, counts as blank.
  const bool blank = subject.find_first_not_of(" \t") == std::string::npos;
  v_Descricao = blank ? std::string(c_AssuntoPacotePadrao) : subject;
}

void PackagePreparation::p_NovoPacote(const std::string& subject) {
  setSubject(subject);
  v_Selection.clear();
  // Clearing the name makes the next pack choose a fresh, unused path.
  v_Nome.clear();
  v_Result.reset();
}

std::string PackagePreparation::caption() const { return "Preparação de pacote [" + v_Descricao + "]"; }

std::string f_NomeLivre(const std::string& path, const std::function<bool(const std::string&)>& nameInUse) {
  // Without a predicate, or with a free name, the path comes back unchanged. Example:
  // "dir/pkt.pkt" in use tries "dir/pkt_2.pkt", then "_3", with no upper bound.
  if (!nameInUse || !nameInUse(path)) return path;
  const std::string folder = f_PastaArquivo(path);
  const std::string ext = f_ExtensaoArquivo(path);
  const std::string stem = f_NomeSemExtensao(path);
  for (int n = 2;; ++n) {
    const std::string candidate =
        f_ComSeparador(folder) + stem + "_" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
    if (!nameInUse(candidate)) return candidate;
  }
}

PackingOutcome PackagePreparation::p_Empacota(const std::function<void(const std::string&)>& progress) {
  const auto& items = v_Selection.items();
  THKStreams streams;
  // The key is asked for only with mcPacoteCifrado, and ciphering follows whether that key is
  // non-empty.
  const std::string key = v_Setup.v_MetodoCompact == mcPacoteCifrado ? f_ChavePacote() : std::string();
  streams.Encrypted = !key.empty();
  streams.Key = key;
  streams.TempFolder = v_Setup.tempFolder;
  for (const PackageItem& item : items) streams.InputFileList.push_back(item.path);
  streams.InfoList = {c_InfoAssuntoPacote};

  // Zero or several items make a composite package; one folder makes a folder package and one file
  // a simple one. A default subject is swapped for the matching type text, while a subject the
  // user typed is kept.
  t_TipoPacote type = t_TipoPacote::tpPacoteComposto;
  std::string output = v_Nome;
  if (items.size() == 1) {
    const bool folder = items.front().folder;
    type = folder ? t_TipoPacote::tpPacotePasta : t_TipoPacote::tpPacoteSimples;
    if (folder && (v_Descricao == c_AssuntoPacotePadrao || v_Descricao == "Arquivo"))
      v_Descricao = c_TipoPastaSelecionada;
    if (!folder && (v_Descricao == c_AssuntoPacotePadrao || v_Descricao == c_TipoPastaSelecionada))
      v_Descricao = "Arquivo";
  }
  // A name is chosen only when none is held, so a repeat pack writes the same path without asking
  // nameInUse again.
  if (output.empty()) {
    output = f_NomePacote(streams.InputFileList, v_Setup.v_DirTmpRx);
    // A reference that vanished: the container names it in its error.
    if (output.empty()) output = f_ComSeparador(v_Setup.v_DirTmpRx) + "_PACOTE_.pkt";
    output = f_NomeLivre(output, v_Setup.nameInUse);
  }
  streams.OutputPath = output;

  // The output folder is created before compressing, which writes into it.
  createPrivateFolder(localPath(f_PastaArquivo(output)));
  bool ok = false;
  {
    // The wait notice lasts only while CompressFiles runs; the progress lambda captures `progress`
    // by reference, which is valid only during this call.
    WaitNoticeScope wait(v_Setup.waitNotice, "Aguarde...");
    streams.OnProgress = [&progress](THKStreams& s) {
      if (progress)
        progress(std::string(actionText(s.stProgressAction())) + " " + s.stProgressFileName() +
                 "... (Total de arquivos no pacote: " + std::to_string(s.stFilesQuantity()) + ")");
    };
    ok = streams.CompressFiles();
  }
  // On failure the held name and result are left as they were.
  if (!ok)
    return {false, "Erro no empacotamento: " + streams.ErrorString() + ", Pos:" + std::to_string(streams.PosRot())};

  v_Nome = output;
  PreparedPackage package;
  package.v_NomePacote = output;
  package.v_AssuntoPacote = v_Descricao;
  package.v_TipoPacote = type;
  package.v_TamArqEntrada = streams.InputFileSize();
  package.v_TamArqSaida = streams.OutputFileSize();
  package.v_ChaveCripto = key;
  package.v_NomeArquivoOrigem = items.size() == 1 ? items.front().path : output;
  package.v_CheckSum = f_CheckSumArquivo(output);
  v_Result = package;
  return {true, std::to_string(streams.stFilesQuantity()) + " arquivos empacotados"};
}

bool p_MensagemPreparacao(T_Script& script, const std::string& text, bool error) {
  // When the user may be asked, the text is shown with `error` choosing the warning box; otherwise
  // only errors reach the script, and a non-error text is dropped.
  if (script.Interagir()) {
    p_Aviso(text, error);
  } else if (error) {
    script.p_MarcaErro(text, c_ErroScriptTransacao);
  }
  return error && script.v_Ativo && !script.CaixaSaida().v_Interagir;
}

// All three conditions together make the timer pack once: a result already present stops it.
bool f_EmpacotaPorScript(const T_Script& script, bool hasResult) {
  return script.v_Ativo && !script.v_ErroScript && !hasResult;
}

}  // namespace velmar
