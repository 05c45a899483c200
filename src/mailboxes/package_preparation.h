#pragma once
// The package dialog without its window: the items chosen for a package
// (from the outbox's reference or the explorer), the folder contents and
// subfolders the explorer shows, the subject, and "Empacotar", which binds
// the items into one package file for the outbox.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailboxes/prepared_package.h"

namespace velmar {

class FileTypeTexts;
class T_Script;
class WaitNotice;

inline constexpr const char* c_AssuntoPacotePadrao = "Pacote de arquivos";
inline constexpr const char* c_InfoAssuntoPacote = "Assunto=\"Pacote Velmarion\"";

// One file or folder: an item of the selection or an entry of a folder's
// contents.
struct PackageItem {
  std::string path;  // full path
  bool folder = false;
  std::int64_t size = 0;  // 0 for folders
  std::time_t modified = 0;
  std::string typeText;  // may be completed later for the contents' files

  std::string name() const;
  // "dd/mm/yyyy hh:mm:ss" of `modified`.
  std::string dateText() const;
  // The date-time as the package names carry it (DOS file date).
  std::uint32_t dosDate() const;
};

// The item at `path` (a file or folder, hidden ones too); nothing when it
// does not exist. The type text is that of a selected item: "Pasta de
// arquivos" for a folder, the file's type text from `types` otherwise.
std::optional<PackageItem> f_ItemPacote(const std::string& path, FileTypeTexts& types);

// The entries of `folder` except "." and "..", sorted by name: folders with
// "Pasta de Arquivos", files with size and date and an empty type text (the
// explorer completes it later).
std::vector<PackageItem> f_ConteudoPasta(const std::string& folder);
// The subfolders of `folder`, sorted by name (full paths).
std::vector<std::string> f_SubPastas(const std::string& folder);
bool f_TemSubPastas(const std::string& folder);
// "/" is a drive root: never added as an item.
bool f_RaizDeDisco(const std::string& path);

// The parts of the outbox's one-line reference: split at ";", blanks around
// each part and a trailing separator removed, expanded to full paths.
std::vector<std::string> f_PartesReferencia(const std::string& field);

// "<size>" as the contents list shows it (picture "@n #########9").
std::string f_TamanhoConteudo(std::int64_t size);

// The items chosen for the package, in order; the selection list shows them.
class PackageSelection {
 public:
  const std::vector<PackageItem>& items() const { return v_Items; }
  bool empty() const { return v_Items.empty(); }
  // False (nothing added) when an item of that path is already there.
  bool add(PackageItem item);
  // Removes the items at `indices` (any order, duplicates allowed).
  void remove(std::vector<std::size_t> indices);
  void clear() { v_Items.clear(); }
  // Puts the items in the order of `paths` (as a sorted list shows them);
  // items not named keep their order after the named ones.
  void reorder(const std::vector<std::string>& paths);
  // "<n> itens selecionados para o pacote"
  std::string statusText() const;

  // Adds one path: with "*" or "?" in its last component every match except
  // "." and ".." (folders as folders); an existing folder as a folder;
  // otherwise a file larger than zero bytes. Returns the refusal
  // "Arquivo <path> não acessível!" for a missing or empty file, or "".
  std::string p_AdicionaCaminho(const std::string& path, FileTypeTexts& types);

 private:
  std::vector<PackageItem> v_Items;
};

struct PackagePreparationSetup {
  std::string v_DirTmpRx;           // temporary reception folder, expanded
  std::uint8_t v_MetodoCompact = 0;  // mcPacoteCifrado ciphers the package
  std::string tempFolder;           // work files of ciphered entries ("" = system's)
  // True when a pending outbox row holds this package path: such a name is
  // never overwritten, another one is chosen.
  std::function<bool(const std::string&)> nameInUse;
  WaitNotice* waitNotice = nullptr;  // shows "Aguarde..." while packing
};

struct PackingOutcome {
  bool ok = false;
  // "<n> arquivos empacotados", or "Erro no empacotamento: <text>, Pos:<n>".
  std::string message;
};

// The subject, the selection, and the package once made.
class PackagePreparation {
 public:
  explicit PackagePreparation(PackagePreparationSetup setup);

  const std::string& v_DescricaoPacote() const { return v_Descricao; }
  // A blank subject becomes "Pacote de arquivos".
  void setSubject(const std::string& subject);
  // "Novo pacote": the subject (blank as above), an empty selection and a
  // new package name.
  void p_NovoPacote(const std::string& subject);
  // "Preparação de pacote [<subject>]"
  std::string caption() const;

  PackageSelection& selection() { return v_Selection; }
  const PackageSelection& selection() const { return v_Selection; }

  // "Empacotar": packs the selection. `progress` receives the status texts
  // while packing. On success result() holds the package.
  PackingOutcome p_Empacota(const std::function<void(const std::string&)>& progress = {});
  const std::optional<PreparedPackage>& result() const { return v_Result; }
  // The package path a later "Empacotar" writes again ("" = a new name).
  const std::string& v_NomePacote() const { return v_Nome; }

 private:
  PackagePreparationSetup v_Setup;
  std::string v_Descricao = c_AssuntoPacotePadrao;
  PackageSelection v_Selection;
  std::string v_Nome;
  std::optional<PreparedPackage> v_Result;
};

// A name not in use: `path` itself, or its name with "_2", "_3", ... before
// the extension.
std::string f_NomeLivre(const std::string& path, const std::function<bool(const std::string&)>& nameInUse);

// The dialog's message routine without the window: the text goes to the
// user (a warning box for an error) when the user may be asked, otherwise
// an error marks the script's run as failed. True when the dialog must
// close with Cancel: an error while a script runs whose outbox section does
// not let the user interact.
bool p_MensagemPreparacao(T_Script& script, const std::string& text, bool error);

// The script timer packs once: a script runs without error and the dialog
// has no result yet.
bool f_EmpacotaPorScript(const T_Script& script, bool hasResult);

}  // namespace velmar
