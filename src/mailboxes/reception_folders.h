#pragma once
// The folders a reception of the inbox writes to, and the rules of the
// reception-folder dialog (TfrDirDnload) that the window only shows.

#include <optional>
#include <string>

namespace velmar {

class ConfiguracaoCliente;
struct Interacao;
struct t_DialogoPastaRecepcao;

// Before anything is requested: the reception folder (v_DirPadraoRx), the
// temporary reception folder (v_DirTmpRx), the receipts folder
// (v_DirRecibos) and the received-messages folder (v_DirMsgRx), expanded,
// exist or are made (f_VerificaPasta, asking first when `perguntar`). False
// when one cannot be used: the caller cancels the whole reception with
// c_TextoPastasInvalidas.
bool f_VerificaPastasRecepcao(ConfiguracaoCliente& v_Config, bool perguntar, const Interacao& interacao);

inline constexpr const char* c_TextoPastasInvalidas = "Recepção cancelada. Por favor, configure pastas corretamente";

// The folder drag-and-drop and clipboard receptions write to:
// "~VelmarCl_Drop" inside the temporary reception folder, with a trailing
// separator.
std::string f_PastaArrastar(ConfiguracaoCliente& v_Config);

// The work folder a package's entry list is received into: the temporary
// reception folder itself (never the reception folder), with a trailing
// separator.
std::string f_PastaConteudoPacote(ConfiguracaoCliente& v_Config);

// What the reception-folder dialog shows and allows.
struct TfrDirDnloadView {
  std::string caption = "Velmarion - Recepção de Arquivo";
  std::string nameLabel = "Nome do arquivo:";
  std::string name;
  std::string folderLabel;  // "Pasta para gravação exigida/sugerida pelo remetente (<sender>)"
  std::string folder;       // the suggested folder
  std::string hint = "Clique em OK para gravar arquivo no diretório especificado.";
  std::string browseTitle = "Selecione o diretório para gravar o arquivo a ser recebido";
  bool readOnly = false;       // mandatory: the field cannot be edited
  bool browseVisible = true;   // mandatory: no browse button
};
TfrDirDnloadView f_VistaDirDnload(const t_DialogoPastaRecepcao& v_Dialogo);

// The folder field on leaving it: trimmed.
std::string f_AparaPastaDirDnload(const std::string& v_Texto);
// OK: the trimmed folder when it exists or could be made (asking nothing),
// else nothing (the dialog stays open).
std::optional<std::string> f_OkDirDnload(const std::string& v_Texto);

}  // namespace velmar
