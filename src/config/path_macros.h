#pragma once
// Places on the workstation named by macros in configured folder and file
// names, so one configuration serves every user and machine. Values keep the
// "\" separators they are written with; expansion gives "/" paths.
//
// The folders of the client on Linux:
//   data folder <LocalData>      $XDG_DATA_HOME/Velmarion
//   common data <CommonData>     /var/lib/velmarion when writable, else the data folder
//   roaming data <RoamingData>   $XDG_CONFIG_HOME/Velmarion (also where VelmarCl.ini lives)
//   temporary <TEMP>             $XDG_CACHE_HOME/Velmarion/tmp (mode 0700)
// There is no Windows or system folder: <WINDOWS> and <SYSTEM> name the data
// folder, so a value written for another station stays inside the user's files.

#include <string>
#include <vector>
#include <string_view>

#include "config/config_record.h"

namespace velmar {

class MessagePresenter;

struct PastasPlataforma {
  std::string temporaria;        // <<TEMP>>
  std::string windows;           // <<WINDOWS>>
  std::string sistema;           // <<SYSTEM>>
  std::string programa;          // <<PROGRAMA>>: the executable's folder
  std::string localAppData;      // <LocalAppData>: $XDG_DATA_HOME
  std::string commonAppData;     // <CommonAppData>, <ProgramData>
  std::string roamingAppData;    // <RoamingAppData>, <AppData>: $XDG_CONFIG_HOME
  std::string dadosLocais;       // <LocalData>
  std::string dadosComuns;       // <CommonData>
  std::string dadosRoaming;      // <RoamingData>
};

// The folders for this user, from the XDG variables (falling back to the
// home folder as the XDG rules say). Nothing is created.
PastasPlataforma f_PastasPlataforma();

// Replaces every general macro, in the fixed order, without regard to case;
// "\" becomes "/". `dirRecibos` is the receipts folder as stored (it may hold
// <LocalData>, expanded later in the same pass). Each macro is replaced once
// per pass: a replacement that holds the same macro is not expanded again, so
// no value can make expansion endless; a receipts folder that names a
// receipts macro is ignored in favour of the default receipts folder.
std::string f_ExpandeMacros(std::string_view texto, const PastasPlataforma& pastas, std::string_view dirRecibos);

// True when the upper-cased text is "<<RECIBO>>", "<<RECIBOS>>", "<RECIBO>"
// or "<RECIBOS>".
bool f_EhMacroRecibo(std::string_view texto);

// The folder of this workstation for a download-folder macro a sender asked
// for (text beginning with "<"): the receipts macros give the receipts
// folder, "<<MSGTX>>" and "<<MSGRX>>" the message folders, and everything
// else, the program, system, temporary and transmission folders included,
// the default reception folder. A sender never reaches folders outside those.
std::string f_DirMacro(std::string_view macro, const PastasPlataforma& pastas, const T_RegCfgCliente& cfg);

// True when `pasta` (already expanded; "\" or "/") is one of `permitidas` or
// lies inside one of them. Both sides are resolved as the file system will
// see them: ".." components and existing links are followed, so neither a
// "..\.." suggestion nor a link planted inside a permitted folder leads out.
// Relative names and empty permitted entries never match.
bool f_PastaDentroDe(const std::string& pasta, const std::vector<std::string>& permitidas);

// The folder to receive into for a folder a sender suggested: a receipts or
// message macro names that folder (f_DirMacro); a literal folder is kept only
// when it lies inside the reception, receipts or message folders
// (f_PastaDentroDe). Anything else gives `pastaEscolhida`, the folder the
// caller chose to receive into (expanded), or the reception folder when the
// caller chose none.
std::string f_PastaSugeridaRemetente(std::string_view sugerida, const PastasPlataforma& pastas,
                                     const T_RegCfgCliente& cfg, std::string_view pastaEscolhida = {});

// Whether the user may be asked (no script, or a script that allows it) and
// where questions and warnings go.
struct Interacao {
  bool permitida = true;
  MessagePresenter* apresentador = nullptr;
};

// Makes sure an (already expanded) folder exists: empty or existing is true;
// otherwise, with `perguntar` and interaction allowed, asks first; creates it
// with its parents; a failure is shown when interaction is allowed.
bool f_VerificaPasta(bool perguntar, const std::string& pasta, const Interacao& interacao);

// Creates the per-user temporary folder (mode 0700) and its parents. False
// when it cannot be made or is not a folder of this user.
bool f_PreparaPastaTemporaria(const PastasPlataforma& pastas);

}  // namespace velmar
