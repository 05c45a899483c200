#pragma once
// The client's configuration: the record filled from built-in defaults and
// the configuration file, written back key by key, the contexts with their
// server entries, the configuration update file and the remembered passwords.
//
// The file is read once per reading and saved with one atomic replacement
// (mode 0600: it may hold scrambled passwords). A file that is there but
// cannot be read is never replaced: defaults apply and saving is refused
// until it can be read again. Nothing here writes a password to a log or a
// message.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/profile_file.h"
#include "config/config_keys.h"
#include "config/config_record.h"
#include "config/path_macros.h"

namespace velmar {

class CofreSenhas;

struct SinksConfiguracao {
  // The error log.
  std::function<void(const std::string&)> logErro;
  // A message for the user (caption "Atenção"), or the running script's
  // recorded error when a script is active; the caller decides which.
  std::function<void(const std::string&)> aviso;
};

struct ListaContextos {
  std::vector<std::string> nomes;
  int selecionado = -1;
};

class ConfiguracaoCliente {
 public:
  ConfiguracaoCliente(std::string arquivo, PastasPlataforma pastas, SinksConfiguracao sinks,
                      CofreSenhas* cofre = nullptr);

  T_RegCfgCliente v_RegCfgCliente;

  const std::string& c_ArqCfgModCliente() const { return arquivo_; }
  const PastasPlataforma& pastas() const { return pastas_; }

  void p_DefaultConfiguracao();
  // Reads the whole file into the record and checks the working folders.
  // False when the file exists but could not be read (the defaults stand).
  bool p_LerConfiguracao();
  bool p_GravaConfiguracao();

  // Makes `contexto` current and reads its server entry; missing keys keep
  // the record's values.
  void p_LerConfigServidor(const std::string& contexto);
  bool p_GravaConfigServidor(const std::string& contexto);
  ListaContextos p_LerComboContextos();
  bool p_GravaComboContextos(ListaContextos& lista);
  bool p_GravaFixarDirDnloadRemoto();
  bool p_GravaAutenticacaoProxy();

  // Applies the configuration update file when its stamp is newer than the
  // one last applied (Atualizacao/Codigo). True when it was applied.
  bool p_AplicaArquivoAtualizacao(const std::string& arquivoAtualizacao);

  // Folder and file names of the record, expanded for use.
  std::string f_ExpandeMacros(std::string_view texto) const;
  // The automatic server configuration is fetched only when asked for and a
  // URL is set (none is built in).
  bool f_UsaConfigAutomatica() const;

  // CaixaSaida/LimiteTamArqFragmentar_<context>: the server's file-size
  // limit for sending in parts, kept for use while not logged on.
  std::int64_t f_LeLimiteFragmentar(const std::string& contexto);
  bool p_GravaLimiteFragmentar(const std::string& contexto, std::int64_t limite);

  // Logon keys: the last user, and the password when the user asked to
  // remember it (Logon/Mem, Registro/Id4).
  struct Logon {
    std::string usuario;
    bool memorizar = false;
    std::string senha;
  };
  Logon f_LeLogon();
  bool p_GravaLogon(const std::string& usuario, const std::string& contexto, bool memorizar,
                    const std::string& senha);

  // The value a fieldless key of the table reads as (window keys of Geral and
  // the like), by its read mode and default.
  std::string f_LeChave(const std::string& secao, const std::string& chave);
  // Writes one key at once, every other byte of the file kept (the View
  // keys of Geral, written when the user toggles a bar).
  bool p_GravaChave(const std::string& secao, const std::string& chave, const std::string& valor);

 private:
  enum class Carga { Ok, Ausente, Ilegivel };
  Carga carregar(ProfileFile& perfil) const;
  bool salvar(const ProfileFile& perfil) const;
  void lerServidor(const ProfileFile& perfil, const std::string& contexto);
  // `padroes`: filling in defaults (no keyring look-up).
  void lerChave(const ProfileFile& perfil, const ChaveCfg& c, const std::string& secao, bool padroes = false);
  std::string desvincularSenhaProxy(const std::string& texto) const;
  void gravarChave(ProfileFile& perfil, const ChaveCfg& c, const std::string& secao);
  void gravarGrupo(ProfileFile& perfil, GrupoCfg grupo);
  void gravarServidor(ProfileFile& perfil, const std::string& contexto);
  void verificarPastas();
  std::string lerSenha(const ProfileFile& perfil, const ChaveCfg& c, const std::string& secao);
  void gravarSenha(ProfileFile& perfil, const ChaveCfg& c, const std::string& secao, const std::string& senha);
  void logar(const std::string& texto) const;

  std::string arquivo_;
  PastasPlataforma pastas_;
  SinksConfiguracao sinks_;
  CofreSenhas* cofre_;
  bool ilegivel_ = false;  // the file exists but could not be read
};

// "Servidor_" + context name, or "Servidor" for an empty name.
std::string f_SecaoServidor(const std::string& contexto);

// Registro/Id4 before scrambling: the password's length as one character,
// the password, blanks up to 80 characters ("0" and blanks when not kept).
std::string f_TextoId4(bool memorizar, const std::string& senha);
std::string f_SenhaDeTextoId4(const std::string& texto);

}  // namespace velmar
