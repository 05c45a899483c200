/*
 * Resolves the inbox's reception folders from the client configuration, with path macros expanded,
 * and holds the reception-folder dialog's rules as plain functions. The check walks four folders
 * in a fixed order and stops at the first unusable one. The dialog functions build the view from
 * the dialog data and validate the typed folder on OK.
 */
#include "mailboxes/reception_folders.h"

#include <filesystem>

#include "common/file_routines.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "session/transfer_services.h"

namespace velmar {

namespace {

std::string aparado(const std::string& s) {
  // Only spaces and tabs are trimmed, and an all-blank text gives an empty string.
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

bool f_VerificaPastasRecepcao(ConfiguracaoCliente& v_Config, bool perguntar, const Interacao& interacao) {
  const T_RegCfgCliente& cfg = v_Config.v_RegCfgCliente;
  // The first unusable folder ends the loop, so the folders after it are neither checked nor made.
  for (const std::string* pasta : {&cfg.v_DirPadraoRx, &cfg.v_DirTmpRx, &cfg.v_DirRecibos, &cfg.v_DirMsgRx})
    if (!f_VerificaPasta(perguntar, v_Config.f_ExpandeMacros(*pasta), interacao)) return false;
  return true;
}

std::string f_PastaArrastar(ConfiguracaoCliente& v_Config) {
  // Appends directly, because f_PastaConteudoPacote already ends in a separator.
  return f_PastaConteudoPacote(v_Config) + "~VelmarCl_Drop/";
}

std::string f_PastaConteudoPacote(ConfiguracaoCliente& v_Config) {
  return f_ComSeparador(v_Config.f_ExpandeMacros(v_Config.v_RegCfgCliente.v_DirTmpRx));
}

TfrDirDnloadView f_VistaDirDnload(const t_DialogoPastaRecepcao& v_Dialogo) {
  TfrDirDnloadView v;
  v.name = v_Dialogo.v_NomeOriginal;
  v.folderLabel = v_Dialogo.v_Rotulo;
  v.folder = v_Dialogo.v_Pasta;
  // A mandatory folder is both locked for editing and given no browse button.
  v.readOnly = v_Dialogo.v_Forcada;
  v.browseVisible = !v_Dialogo.v_Forcada;
  return v;
}

std::string f_AparaPastaDirDnload(const std::string& v_Texto) { return aparado(v_Texto); }

std::optional<std::string> f_OkDirDnload(const std::string& v_Texto) {
  const std::string pasta = aparado(v_Texto);
  // A non-zero result from f_CriaPasta counts as failure. The directory test after it also rejects
  // a path that exists but is not a folder.
  if (pasta.empty() || f_CriaPasta(pasta) != 0) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(localPath(pasta), ec)) return std::nullopt;
  return pasta;
}

}  // namespace velmar
