/*
 * Loads and saves the client configuration record v_RegCfgCliente from a profile file, driven by
 * the key table from f_ChavesConfiguracao. Each table entry names a section, a key, a member
 * pointer into the record, a reading rule and a default. Every operation loads the file afresh
 * through carregar, changes it and writes it back through salvar. Writers return false and leave
 * the file alone when it could not be read. Server keys live in a per-context section, and
 * remembered passwords go to the keyring cofre_ when it answers; otherwise they are scrambled into
 * the file.
 */
#include "config/client_configuration.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "common/date_time.h"
#include "common/text_routines.h"
#include "common/windows1252.h"
#include "config/config_values.h"
#include "config/password_keyring.h"
#include "config/password_scrambler.h"
#include "common/private_files.h"

namespace velmar {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSecaoServidor = "Servidor";
constexpr const char* kContextoPadrao = "VELMARION";
// Separates a stored proxy password from the proxy user it was saved for.
constexpr std::string_view kSeparadorProxy = "\u00FA";  // ú, byte 0xFA
// Fragmentation limit used when none is stored or zero is given: the largest signed 32-bit value.
constexpr std::int64_t kLimiteFragmentarPadrao = 2147483647;

bool secaoEh(const ChaveCfg& c, std::string_view s) { return std::string_view(c.secao) == s; }

std::string aparar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string nomeChave(const std::string& secao, const ChaveCfg& c) { return "[" + secao + "] " + c.chave; }

// Sort key: the name's Windows-1252 bytes upper-cased by profileUpper, so the order ignores case.
std::string menorCaixa(const std::string& s) { return profileUpper(toWindows1252(s)); }

// Sorts context names without regard to case, keeping equal names in their
// order; returns where the name that stood at `escolhido` went, or -1.
int ordenaContextos(std::vector<std::string>& nomes, std::int64_t escolhido) {
  // Sorts indices rather than names, so the chosen position can be followed. Names {"b","A","a"}
  // with escolhido 0 become {"A","a","b"} and the function returns 2.
  std::vector<std::size_t> ordem(nomes.size());
  for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
    return menorCaixa(nomes[a]) < menorCaixa(nomes[b]);
  });
  std::vector<std::string> ordenados;
  // Stays -1 when escolhido is negative or matches no index.
  int novo = -1;
  for (std::size_t k = 0; k < ordem.size(); ++k) {
    ordenados.push_back(std::move(nomes[ordem[k]]));
    if (static_cast<std::int64_t>(ordem[k]) == escolhido) novo = static_cast<int>(k);
  }
  nomes = std::move(ordenados);
  return novo;
}

}  // namespace

std::string f_SecaoServidor(const std::string& contexto) {
  // An empty context maps to [Servidor], and context "X" maps to [Servidor_X].
  return contexto.empty() ? std::string(kSecaoServidor) : std::string(kSecaoServidor) + "_" + contexto;
}

// Id4 layout is one length byte and up to 255 password bytes, or "0" when not memorized. Either is
// padded with spaces to at least 80 bytes.
std::string f_TextoId4(bool memorizar, const std::string& senha) {
  std::string bytes;
  if (memorizar) {
    std::string s = toWindows1252(senha);
    // Truncated so the length fits the single length byte.
    if (s.size() > 255) s.resize(255);
    bytes.push_back(static_cast<char>(s.size()));
    bytes += s;
  } else {
    bytes = "0";
  }
  if (bytes.size() < 80) bytes.append(80 - bytes.size(), ' ');
  return fromWindows1252(bytes);
}

// Reverses f_TextoId4 through the length byte. substr clamps, so a length beyond the text returns
// only what is there, and empty text gives an empty password.
std::string f_SenhaDeTextoId4(const std::string& texto) {
  const std::string bytes = toWindows1252(texto);
  if (bytes.empty()) return {};
  const std::size_t n = static_cast<unsigned char>(bytes[0]);
  return fromWindows1252(bytes.substr(1, n));
}

ConfiguracaoCliente::ConfiguracaoCliente(std::string arquivo, PastasPlataforma pastas, SinksConfiguracao sinks,
                                         CofreSenhas* cofre)
    : arquivo_(std::move(arquivo)), pastas_(std::move(pastas)), sinks_(std::move(sinks)), cofre_(cofre) {
  // Fills table defaults at construction, so the record is usable before any read.
  p_DefaultConfiguracao();
}

void ConfiguracaoCliente::logar(const std::string& texto) const {
  if (sinks_.logErro) sinks_.logErro(texto);
}

ConfiguracaoCliente::Carga ConfiguracaoCliente::carregar(ProfileFile& perfil) const {
  // A missing file is not an error: defaults apply and a later save creates it. Ilegivel makes
  // every writer refuse, so a file that failed to parse is never overwritten.
  switch (perfil.load(arquivo_)) {
    case ProfileFile::LoadStatus::Ok: return Carga::Ok;
    case ProfileFile::LoadStatus::Missing: return Carga::Ausente;
    case ProfileFile::LoadStatus::Unreadable: break;
  }
  logar("N\u00E3o foi poss\u00EDvel ler o arquivo de configura\u00E7\u00E3o \"" + arquivo_ +
        "\". Assumidos par\u00E2metros default; o arquivo n\u00E3o ser\u00E1 alterado.");
  return Carga::Ilegivel;
}

bool ConfiguracaoCliente::salvar(const ProfileFile& perfil) const {
  const fs::path pasta = fs::path(arquivo_).parent_path();
  // The parent folder is created first. The file is saved with mode 0600, readable and writable
  // only by its owner.
  if (!pasta.empty()) createPrivateFolder(pasta);
  std::string erro;
  if (perfil.save(arquivo_, 0600, &erro)) return true;
  logar("N\u00E3o foi poss\u00EDvel gravar o arquivo de configura\u00E7\u00E3o \"" + arquivo_ + "\": " + erro);
  return false;
}

void ConfiguracaoCliente::p_DefaultConfiguracao() {
  // Reads every mapped key from an empty profile with padroes set, so each field takes its table
  // default. Passwords become empty instead of being looked up in the keyring.
  v_RegCfgCliente = T_RegCfgCliente{};
  const ProfileFile vazio;
  for (const auto& c : f_ChavesConfiguracao())
    if (!std::holds_alternative<std::monostate>(c.campo)) lerChave(vazio, c, c.secao, true);
  v_RegCfgCliente.v_Contexto = kContextoPadrao;
}

std::string ConfiguracaoCliente::lerSenha(const ProfileFile& perfil, const ChaveCfg& c,
                                                         const std::string& secao) {
  // An empty stored value means the password may be in the keyring. That lookup happens only for
  // keys marked lembrada, and succeeds only if the keyring responded and holds one. A stored value
  // that fails to unscramble is logged and read as empty.
  const std::string armazenada = perfil.read(secao, c.chave);
  if (armazenada.empty()) {
    if (c.lembrada && cofre_) {
      const auto b = cofre_->buscar(arquivo_, secao + "/" + c.chave);
      if (b.respondeu && b.senha) return *b.senha;
    }
    return std::string();
  }
  auto senha = f_DeCrypt32(armazenada);
  if (!senha) {
    logar("Senha ileg\u00EDvel ignorada na chave " + nomeChave(secao, c) + " do arquivo de configura\u00E7\u00E3o");
    return std::string();
  }
  return *senha;
}

void ConfiguracaoCliente::gravarSenha(ProfileFile& perfil, const ChaveCfg& c, const std::string& secao,
                                      const std::string& senha) {
  // For remembered keys the keyring is tried first: it stores the password, or deletes the entry
  // when the password is empty. On success the file entry is blanked so no scrambled copy remains.
  // Otherwise the password is scrambled into the file, and an empty one stays empty.
  const std::string entrada = secao + "/" + c.chave;
  if (c.lembrada && cofre_) {
    if (senha.empty() ? cofre_->apagar(arquivo_, entrada) : cofre_->guardar(arquivo_, entrada, senha)) {
      perfil.write(secao, c.chave, "", c.entreAspas);
      return;
    }
  }
  if (!perfil.write(secao, c.chave, senha.empty() ? std::string() : f_Crypt32(senha), c.entreAspas))
    logar("Chave " + nomeChave(secao, c) + " n\u00E3o gravada no arquivo de configura\u00E7\u00E3o");
}

// Stored proxy text is "password<sep>user". The password part is returned only when the bound user
// is empty or equals the record's v_UsuarioProxy, and is cleared otherwise. Text without the
// separator is returned whole.
std::string ConfiguracaoCliente::desvincularSenhaProxy(const std::string& texto) const {
  const auto at = texto.find(kSeparadorProxy);
  if (at == std::string::npos) return texto;
  std::string usuario = texto.substr(at + kSeparadorProxy.size());
  usuario = usuario.substr(0, usuario.find(kSeparadorProxy));
  if (!usuario.empty() && usuario != v_RegCfgCliente.v_UsuarioProxy) return {};
  return texto.substr(0, at);
}

void ConfiguracaoCliente::lerChave(const ProfileFile& perfil, const ChaveCfg& c, const std::string& secao,
                                   bool padroes) {
  auto& r = v_RegCfgCliente;
  std::string valor = perfil.read(secao, c.chave);
  const bool vazio = valor.empty();
  // With padraoEhValorAtual, an absent key leaves the field untouched, except when filling
  // defaults.
  if (vazio && c.padraoEhValorAtual && !padroes) return;  // a server entry keeps the current value
  // Entries without padrao default to whatever f_SeparadorListaSistema returns.
  if (vazio) valor = c.padrao ? c.padrao : f_SeparadorListaSistema();

  // Each branch is chosen at compile time by the member pointer's type in the variant.
  std::visit(
      [&](auto campo) {
        using F = decltype(campo);
        if constexpr (std::is_same_v<F, std::monostate>) {
          return;
        } else if constexpr (std::is_same_v<F, std::string T_RegCfgCliente::*>) {
          if (c.leitura == LeituraCfg::Embaralhada) {
            r.*campo = padroes ? std::string() : lerSenha(perfil, c, secao);
            if (std::string_view(c.chave) == "SenhaProxy") r.*campo = desvincularSenhaProxy(r.*campo);
          } else {
            r.*campo = c.leitura == LeituraCfg::TextoAparado ? aparar(valor) : valor;
          }
        } else if constexpr (std::is_same_v<F, bool T_RegCfgCliente::*>) {
          r.*campo = c.leitura == LeituraCfg::EhSim ? f_EhSim(valor) : f_TesteSim(valor);
        } else {
          // A value that is not a number, or does not fit in signed 32 bits, is logged. It then
          // becomes seNaoNumero for IntD, the parsed default for Estrito, and 0 otherwise. The
          // casts below then narrow it, so "300" read into a uint8_t field stores 44.
          std::int64_t n = 0;
          const auto lido = f_LeInteiro(valor);
          if (lido && *lido >= INT32_MIN && *lido <= INT32_MAX) {
            n = *lido;
          } else {
            logar("Valor inv\u00E1lido ignorado na chave " + nomeChave(secao, c) +
                  " do arquivo de configura\u00E7\u00E3o");
            if (c.leitura == LeituraCfg::IntD) n = c.seNaoNumero;
            else if (c.leitura == LeituraCfg::Estrito) n = *f_LeInteiro(c.padrao);
          }
          if constexpr (std::is_same_v<F, std::int32_t T_RegCfgCliente::*>) r.*campo = static_cast<std::int32_t>(n);
          else if constexpr (std::is_same_v<F, std::uint8_t T_RegCfgCliente::*>) r.*campo = static_cast<std::uint8_t>(n);
          else if constexpr (std::is_same_v<F, ElementoI8>) (r.*(campo.array))[campo.index] = static_cast<std::int8_t>(n);
          else (r.*(campo.array))[campo.index] = static_cast<std::uint8_t>(n);
        }
      },
      c.campo);
}

// Renders the field as text by its kind. Booleans use the key's escritaSim/escritaNao texts, and
// byte elements are cast to int so they are written as numbers, not characters. Entries without a
// field write nothing.
void ConfiguracaoCliente::gravarChave(ProfileFile& perfil, const ChaveCfg& c, const std::string& secao) {
  const auto& r = v_RegCfgCliente;
  std::string texto;
  bool senha = false;
  std::visit(
      [&](auto campo) {
        using F = decltype(campo);
        if constexpr (std::is_same_v<F, std::monostate>) {
        } else if constexpr (std::is_same_v<F, std::string T_RegCfgCliente::*>) {
          texto = c.leitura == LeituraCfg::TextoAparado ? aparar(r.*campo) : r.*campo;
          senha = c.leitura == LeituraCfg::Embaralhada;
        } else if constexpr (std::is_same_v<F, bool T_RegCfgCliente::*>) {
          texto = (r.*campo) ? c.escritaSim : c.escritaNao;
        } else if constexpr (std::is_same_v<F, ElementoI8> || std::is_same_v<F, ElementoU8>) {
          texto = std::to_string(static_cast<int>((r.*(campo.array))[campo.index]));
        } else {
          texto = std::to_string(static_cast<std::int64_t>(r.*campo));
        }
      },
      c.campo);
  if (std::holds_alternative<std::monostate>(c.campo)) return;
  if (senha) {
    // The proxy password is bound to the user it was given for.
    if (std::string_view(c.chave) == "SenhaProxy" && !texto.empty())
      texto += std::string(kSeparadorProxy) + aparar(r.v_UsuarioProxy);
    // Passwords never go through the plain write below; gravarSenha puts them in the keyring or
    // scrambles them.
    gravarSenha(perfil, c, secao, texto);
    return;
  }
  if (!perfil.write(secao, c.chave, texto, c.entreAspas))
    logar("Chave " + nomeChave(secao, c) + " n\u00E3o gravada no arquivo de configura\u00E7\u00E3o");
}

void ConfiguracaoCliente::lerServidor(const ProfileFile& perfil, const std::string& contexto) {
  // The context is recorded first, so the record names the requested context even when its section
  // is absent.
  v_RegCfgCliente.v_Contexto = contexto;
  const std::string secao = f_SecaoServidor(contexto);
  for (const auto& c : f_ChavesConfiguracao())
    if (c.grupo == GrupoCfg::Servidor) lerChave(perfil, c, secao);
}

void ConfiguracaoCliente::p_LerConfigServidor(const std::string& contexto) {
  ProfileFile perfil;
  // The load status is ignored, so a missing or unreadable file yields table defaults. Keys marked
  // padraoEhValorAtual keep their current values instead.
  carregar(perfil);
  lerServidor(perfil, contexto);
}

void ConfiguracaoCliente::gravarServidor(ProfileFile& perfil, const std::string& contexto) {
  const std::string secao = f_SecaoServidor(contexto);
  for (const auto& c : f_ChavesConfiguracao())
    if (c.grupo == GrupoCfg::Servidor) gravarChave(perfil, c, secao);
}

void ConfiguracaoCliente::gravarGrupo(ProfileFile& perfil, GrupoCfg grupo) {
  for (const auto& c : f_ChavesConfiguracao())
    if (c.grupo == grupo && c.gravada) gravarChave(perfil, c, c.secao);
}

bool ConfiguracaoCliente::p_LerConfiguracao() {
  ProfileFile perfil;
  const Carga carga = carregar(perfil);
  // Returns false only when the file was unreadable; defaults then stand for every absent key.
  ilegivel_ = carga == Carga::Ilegivel;
  auto& r = v_RegCfgCliente;

  // The scrambler's constants are a setting; stations that never set them
  // keep the ones every build has used.
  ConstantesEmbaralhador constantes = kConstantesEmbaralhadorPadrao;
  // Scrambler constants must be in place before any password is read below. An invalid setting is
  // logged and the built-in constants are kept.
  if (const auto k = perfil.value("Seguranca", "ConstantesSenhas"); k && !k->empty()) {
    if (const auto lidas = f_LeConstantesEmbaralhador(*k)) constantes = *lidas;
    else logar("Valor inv\u00E1lido ignorado na chave [Seguranca] ConstantesSenhas do arquivo de configura\u00E7\u00E3o");
  }
  definirConstantesEmbaralhador(constantes);

  // Context and its server entry.
  const std::string padrao = perfil.read("Contextos", "Padrao");
  // [Contextos] Padrao holds the index of the chosen context, whose name is read from ContextoN.
  // Without it, the unsuffixed [Servidor] section is read and the name comes from [Contexto]
  // Padrao, defaulting to VELMARION.
  if (!padrao.empty()) {
    lerServidor(perfil, perfil.read("Contextos", "Contexto" + padrao));
  } else {
    lerServidor(perfil, "");
    const std::string antigo = perfil.read("Contexto", "Padrao");
    r.v_Contexto = antigo.empty() ? kContextoPadrao : antigo;
  }

  const auto chaves = f_ChavesConfiguracao();
  // Folders and the receipt template are read first, so verificarPastas sees them and macro
  // expansion has v_DirRecibos before the remaining keys.
  auto pastaOuModelo = [](const ChaveCfg& c) {
    return secaoEh(c, "Diretorios Padroes Locais") ||
           (secaoEh(c, "Recibos") && std::string_view(c.chave) == "ModeloPadrao");
  };
  for (const auto& c : chaves)
    if (pastaOuModelo(c)) lerChave(perfil, c, c.secao);
  verificarPastas();
  for (const auto& c : chaves)
    if (c.grupo != GrupoCfg::Servidor && !pastaOuModelo(c)) lerChave(perfil, c, c.secao);

  // One-time switch of older stations to the package method.
  bool alterado = false;
  const std::string forcar = perfil.read("CaixaSaida", "ForceMetodoCompactar40");
  // Runs when the method is below mcPacote and ForceMetodoCompactar40 is absent or yes. Writing
  // "Não" makes it happen only once.
  if (r.v_MetodoCompact < mcPacote && f_TesteSim(forcar.empty() ? "Sim" : forcar)) {
    perfil.write("CaixaSaida", "ForceMetodoCompactar40", "N\u00E3o");
    r.v_MetodoCompact = mcPacote;
    perfil.write("CaixaSaida", "MetodoCompactacao", "3");
    alterado = true;
  }
  // An empty context name turns context configuration on.
  if (r.v_Contexto.empty()) r.v_HabCfgContextos = true;
  // The partner logo name is taken relative to the program folder.
  if (!r.v_NomeArqLogoParceiro.empty()) r.v_NomeArqLogoParceiro = pastas_.programa + "/" + r.v_NomeArqLogoParceiro;
  // The file is rewritten only for the method switch, and only when it was readable.
  if (alterado && !ilegivel_) salvar(perfil);
  return !ilegivel_;
}

// Checks each non-blank folder after macro expansion, joining subfolders with a backslash. Invalid
// ones are reported through aviso and nothing in the record changes.
void ConfiguracaoCliente::verificarPastas() {
  const auto& r = v_RegCfgCliente;
  struct Pasta {
    const std::string* valor;
    const char* sub;
    const char* mensagem;
  } pastas[] = {
      {&r.v_DirPadraoRx, nullptr, "Pasta para recep\u00E7\u00E3o "},
      {&r.v_DirPadraoTx, nullptr, "Pasta de transmiss\u00E3o "},
      {&r.v_DirTmpRx, "Rx", "Pasta de trabalho tempor\u00E1ria "},
      {&r.v_DirRecibos, nullptr, "Pasta de recibos "},
      {&r.v_DirMsgTx, nullptr, "Pasta de mensagens enviadas "},
      {&r.v_DirMsgRx, nullptr, "Pasta de mensagens recebidas "},
      {&r.v_DirProtocolos, "Gabaritos", "Pasta de protocolos "},
      {&r.v_DirProtocolos, "Dados\\$TxTemp$", "Pasta de protocolos "},
      {&r.v_DirProtocolos, "Dados\\$RxTemp$", "Pasta de protocolos "},
  };
  for (const auto& p : pastas) {
    if (aparar(*p.valor).empty()) continue;
    const std::string pasta = f_ExpandeMacros(p.sub ? *p.valor + "\\" + p.sub : *p.valor);
    if (!f_VerificaPasta(false, pasta, Interacao{false, nullptr}) && sinks_.aviso)
      sinks_.aviso(std::string(p.mensagem) + pasta + " inv\u00E1lida");
  }
}

bool ConfiguracaoCliente::p_GravaConfiguracao() {
  ProfileFile perfil;
  // Keys outside the server section and the three groups survive because the file is reloaded
  // before writing. The obsolete BackupProtocolo key is removed, and a successful save clears
  // ilegivel_.
  if (carregar(perfil) == Carga::Ilegivel) return false;
  gravarServidor(perfil, v_RegCfgCliente.v_Contexto);
  gravarGrupo(perfil, GrupoCfg::Geral);
  gravarGrupo(perfil, GrupoCfg::DirDnloadRemoto);
  gravarGrupo(perfil, GrupoCfg::AutenticacaoProxy);
  perfil.remove("CaixaEntrada", "BackupProtocolo");
  if (!salvar(perfil)) return false;
  ilegivel_ = false;
  return true;
}

bool ConfiguracaoCliente::p_GravaConfigServidor(const std::string& contexto) {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  gravarServidor(perfil, contexto);
  return salvar(perfil);
}

bool ConfiguracaoCliente::p_GravaFixarDirDnloadRemoto() {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  gravarGrupo(perfil, GrupoCfg::DirDnloadRemoto);
  return salvar(perfil);
}

bool ConfiguracaoCliente::p_GravaAutenticacaoProxy() {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  gravarGrupo(perfil, GrupoCfg::AutenticacaoProxy);
  return salvar(perfil);
}

ListaContextos ConfiguracaoCliente::p_LerComboContextos() {
  ProfileFile perfil;
  carregar(perfil);
  ListaContextos lista;
  std::int64_t quantidade = 0;
  // A non-numeric Quantidade or one outside 0..100000 is logged and treated as 0.
  if (const std::string q = perfil.read("Contextos", "Quantidade"); !q.empty()) {
    const auto n = f_LeInteiro(q);
    if (n && *n >= 0 && *n <= 100000) quantidade = *n;
    else logar("Valor inv\u00E1lido ignorado na chave [Contextos] Quantidade do arquivo de configura\u00E7\u00E3o");
  }
  for (std::int64_t i = 0; i < quantidade; ++i) {
    std::string nome = perfil.read("Contextos", "Contexto" + std::to_string(i));
    // Empty names are listed as VELMARION.
    lista.nomes.push_back(nome.empty() ? kContextoPadrao : nome);
  }
  // A Padrao outside the list leaves selecionado as built. Names {"Z","a"} with Padrao 0 come back
  // as {"a","Z"} with selecionado 1.
  const auto padrao = f_LeInteiro(perfil.read("Contextos", "Padrao")).value_or(0);
  const bool temEscolha = padrao >= 0 && padrao < quantidade;
  const int novo = ordenaContextos(lista.nomes, temEscolha ? static_cast<std::int64_t>(padrao) : -1);
  if (novo >= 0) lista.selecionado = novo;
  return lista;
}

bool ConfiguracaoCliente::p_GravaComboContextos(ListaContextos& lista) {
  // An out-of-range selection falls back to the first name, and an empty list selects -1. The list
  // is sorted before writing, and Padrao stores the selection's new index.
  if (!lista.nomes.empty() && (lista.selecionado < 0 || lista.selecionado >= static_cast<int>(lista.nomes.size())))
    lista.selecionado = 0;
  if (lista.nomes.empty()) lista.selecionado = -1;
  const int indiceEscolhido = lista.selecionado;
  const int novo = ordenaContextos(lista.nomes, indiceEscolhido);
  if (novo >= 0) lista.selecionado = novo;

  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  bool ok = true;
  // Every name is attempted even after a failure. ContextoN entries beyond the new count are not
  // removed; Quantidade bounds what p_LerComboContextos reads.
  for (std::size_t i = 0; i < lista.nomes.size(); ++i)
    ok = perfil.write("Contextos", "Contexto" + std::to_string(i), lista.nomes[i]) && ok;
  perfil.write("Contextos", "Quantidade", std::to_string(lista.nomes.size()));
  perfil.write("Contextos", "Padrao", std::to_string(lista.selecionado));
  if (!ok) logar("Nome de contexto inv\u00E1lido n\u00E3o gravado no arquivo de configura\u00E7\u00E3o");
  return salvar(perfil) && ok;
}

bool ConfiguracaoCliente::p_AplicaArquivoAtualizacao(const std::string& arquivoAtualizacao) {
  struct stat st {};
  // Applies an update file only when its modification time, as a DOS date-time stamp, exceeds
  // [Atualizacao] Codigo. Every key is copied over, then the stamp is stored so the same file is
  // not applied twice.
  if (::stat(arquivoAtualizacao.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::int64_t carimbo = dosDateTimeFromUnix(st.st_mtime);
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  if (carimbo <= f_LeInteiro(perfil.read("Atualizacao", "Codigo")).value_or(0)) return false;
  ProfileFile atualizacao;
  if (atualizacao.load(arquivoAtualizacao) != ProfileFile::LoadStatus::Ok) {
    logar("N\u00E3o foi poss\u00EDvel ler o arquivo de atualiza\u00E7\u00E3o da configura\u00E7\u00E3o \"" +
          arquivoAtualizacao + "\"");
    return false;
  }
  for (const auto& secao : atualizacao.sections())
    for (const auto& chave : atualizacao.keys(secao))
      if (!perfil.write(secao, chave, atualizacao.read(secao, chave)))
        logar("Chave [" + secao + "] " + chave + " do arquivo de atualiza\u00E7\u00E3o ignorada");
  perfil.write("Atualizacao", "Codigo", std::to_string(carimbo));
  return salvar(perfil);
}

std::string ConfiguracaoCliente::f_ExpandeMacros(std::string_view texto) const {
  // Expansion uses the platform folders and the record's current receipts folder.
  return velmar::f_ExpandeMacros(texto, pastas_, v_RegCfgCliente.v_DirRecibos);
}

bool ConfiguracaoCliente::f_UsaConfigAutomatica() const {
  // Automatic configuration needs both the flag and a non-blank URL.
  return v_RegCfgCliente.v_CfgAutomatica && !aparar(v_RegCfgCliente.v_Url).empty();
}

std::int64_t ConfiguracaoCliente::f_LeLimiteFragmentar(const std::string& contexto) {
  ProfileFile perfil;
  carregar(perfil);
  // The limit is stored per context; a missing or non-numeric value gives the default limit.
  return f_LeInteiro(perfil.read("CaixaSaida", "LimiteTamArqFragmentar_" + contexto)).value_or(kLimiteFragmentarPadrao);
}

bool ConfiguracaoCliente::p_GravaLimiteFragmentar(const std::string& contexto, std::int64_t limite) {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  perfil.write("CaixaSaida", "LimiteTamArqFragmentar_" + contexto,
               std::to_string(limite == 0 ? kLimiteFragmentarPadrao : limite));
  return salvar(perfil);
}

ConfiguracaoCliente::Logon ConfiguracaoCliente::f_LeLogon() {
  ProfileFile perfil;
  carregar(perfil);
  Logon l;
  l.usuario = perfil.read("Logon", "UltimoUsuario");
  l.memorizar = f_EhSim(perfil.read("Logon", "Mem"));
  // The password is fetched only when Mem says yes. It goes through lerSenha, from the keyring or
  // unscrambled, and the Id4 length byte is then decoded.
  if (l.memorizar) {
    if (const ChaveCfg* c = f_ChaveConfiguracao("Registro", "Id4"))
      l.senha = f_SenhaDeTextoId4(lerSenha(perfil, *c, "Registro"));
  }
  return l;
}

bool ConfiguracaoCliente::p_GravaLogon(const std::string& usuario, const std::string& contexto, bool memorizar,
                                       const std::string& senha) {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  perfil.write("Logon", "UltimoUsuario", usuario);
  perfil.write("Logon", "UltimoContexto", contexto);
  perfil.write("Logon", "Mem", memorizar ? "Sim" : "N\u00E3o");
  if (const ChaveCfg* c = f_ChaveConfiguracao("Registro", "Id4")) {
    // Not memorizing stores an empty password, which deletes the keyring entry or blanks the file
    // value.
    if (memorizar) gravarSenha(perfil, *c, "Registro", f_TextoId4(true, senha));
    else gravarSenha(perfil, *c, "Registro", "");
  }
  return salvar(perfil);
}

bool ConfiguracaoCliente::p_GravaChave(const std::string& secao, const std::string& chave,
                                       const std::string& valor) {
  ProfileFile perfil;
  if (carregar(perfil) == Carga::Ilegivel) return false;
  // Writes the raw value without any table conversion.
  perfil.write(secao, chave, valor);
  return salvar(perfil);
}

std::string ConfiguracaoCliente::f_LeChave(const std::string& secao, const std::string& chave) {
  const ChaveCfg* c = f_ChaveConfiguracao(secao, chave);
  ProfileFile perfil;
  carregar(perfil);
  std::string valor = perfil.read(secao, chave);
  // Keys outside the table are returned exactly as stored.
  if (!c) return valor;
  if (valor.empty()) valor = c->padrao ? c->padrao : "";
  // Table keys get their default when empty. Booleans become "1" or "0", integers use seNaoNumero
  // or 0 when unparsable, and passwords are returned still scrambled.
  switch (c->leitura) {
    case LeituraCfg::Sim: return f_TesteSim(valor) ? "1" : "0";
    case LeituraCfg::EhSim: return f_EhSim(valor) ? "1" : "0";
    case LeituraCfg::IntD:
      return std::to_string(f_LeInteiro(valor).value_or(c->seNaoNumero));
    case LeituraCfg::Val:
    case LeituraCfg::Estrito:
      return std::to_string(f_LeInteiro(valor).value_or(0));
    case LeituraCfg::TextoAparado: return aparar(valor);
    case LeituraCfg::Embaralhada:
    case LeituraCfg::Texto: break;
  }
  return valor;
}

}  // namespace velmar
