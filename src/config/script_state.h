#pragma once
// The state of the automation script run: whether a script drives the
// program, whether the user may be asked anything, whether the program shows
// itself, and the first error of the run with its kind. One object per
// process. A freshly built object describes a run without a script; reading a
// script file fills the same fields, so callers never change.

#include <cstdint>
#include <string>
#include <vector>

namespace velmar {

enum t_StatusExecucao : int { seDesativada = 0, seAtivada = 1, seEncerrada = 2 };
enum t_PrefExecScript : int { c_PrefCaixaEntrada = 0, c_PrefCaixaSaida = 1 };

// Kinds of recorded error (v_TipoErroScript). When the run ends, bit 0 reports
// a dial-up failure and bit 1 a connection failure.
inline constexpr int c_ErroScriptTransacao = 0;
inline constexpr int c_ErroScriptDiscagem = 1;
inline constexpr int c_ErroScriptConexao = 2;
inline constexpr int c_ErroScriptParametros = 3;

// Member defaults are the values of a run without a script: visible,
// interactive (every section too), empty queries are errors, nothing closes
// at the end, progress shown. Everything else starts empty, off or zero.
struct t_ScriptExecucao {
  t_StatusExecucao v_Status = seDesativada;
  bool v_Interagir = true;
  bool v_EncerrarAoFim = false;
  std::string v_ArqLogErros;   // error log used instead of the configured one
  std::string v_ArqLogEventos;
  bool v_EsvaziarLog = false;
  bool v_Visivel = true;
  bool v_BackGround = false;
  bool v_BloqueiaCompartilhamento = false;
  std::uint32_t v_TempoMsgErro = 0;  // milliseconds
  bool v_ErroAnterior = false;
  bool v_TodosServidores = false;
  bool v_TentProxServSeErroTrans = false;
  t_PrefExecScript v_Preferencial = c_PrefCaixaEntrada;
  std::string v_ArqCfg;
  bool v_EscondeProgresso = false;
};

struct t_ScriptIdentificacao {
  bool v_Ativa = false;
  std::string v_Usuario;
  std::string v_Senha;
  std::string v_Contexto;
  std::string v_SenhaAlternativa;
  bool v_Interagir = true;
};

struct t_ScriptCaixaEntrada {
  bool v_Ativa = false;
  int v_Recepcoes = 0;
  bool v_FecharAoFim = false;
  bool v_Interagir = true;
  bool v_ErroConsultaVazia = true;
  std::string v_ArqLogRecepcao;  // reception log written besides the configured one
  bool v_EsvaziarLog = false;
};

// One transmission of the outbox section: what the outbox adds and sends.
struct t_Transmissoes {
  std::string v_RefArquivos;  // a name, a pattern, or several separated by ";"; empty: the default
  std::string v_Descricao;    // subject
  std::string v_Destinatario; // addressees; empty: the outbox's defaults
  std::string v_DirDnload;    // folder suggested to the recipients
  bool v_ForcaDirDnload = false;
  std::string v_Alvo = "Todos";
  int v_Acao = 3;
};

struct t_ScriptCaixaSaida {
  bool v_Ativa = false;
  int v_Transmissoes = 0;
  bool v_FecharAoFim = false;
  bool v_Interagir = true;
  std::string v_ArqLogTransmissao;  // transmission log written besides the configured one
  bool v_EsvaziarLog = false;
  bool v_ErroConsultaVazia = true;
  bool v_AlteraAcaoAposTx = false;
  int v_AcaoArqOrigemAposTx = 0;
  std::string v_DirDestArqOrigem;
  std::vector<t_Transmissoes> v_PtTransmissoes;  // in order
};

struct t_RegScript {
  t_ScriptExecucao v_Execucao;
  t_ScriptIdentificacao v_Identificacao;
  t_ScriptCaixaEntrada v_CaixaEntrada;
  t_ScriptCaixaSaida v_CaixaSaida;
};

class T_Script {
 public:
  bool v_Temporario = false;  // named with "/SCRIPT:"
  bool v_IdParam = false;     // logon data came from "/ID:"
  bool v_ForcarFinalizacao = true;
  bool v_Finalizou = false;
  bool v_Ativo = false;
  bool v_ErroScript = false;
  bool v_Retentativa = false;
  int v_TipoErroScript = c_ErroScriptTransacao;
  std::string v_UltMsgErro;  // first error text of the run
  t_RegScript v_RegScript;
  std::string v_NomeScript;
  int v_IdxServer = 0;
  int v_QtdServidores = 0;

  // The user may be asked and shown dialogs: no script runs, or the running
  // script allows interaction.
  bool Interagir() const { return !v_Ativo || v_RegScript.v_Execucao.v_Interagir; }

  // Marks the run as failed without telling anyone: the error flag is set,
  // the kind replaced, and `message` kept when it is the run's first.
  void p_MarcaErro(const std::string& message, int kind);
  // A successful connection clears the failure of earlier attempts.
  void p_LimpaErro();

  t_ScriptExecucao& Execucao() { return v_RegScript.v_Execucao; }
  const t_ScriptExecucao& Execucao() const { return v_RegScript.v_Execucao; }
  t_ScriptIdentificacao& Identificacao() { return v_RegScript.v_Identificacao; }
  const t_ScriptIdentificacao& Identificacao() const { return v_RegScript.v_Identificacao; }
  t_ScriptCaixaEntrada& CaixaEntrada() { return v_RegScript.v_CaixaEntrada; }
  const t_ScriptCaixaEntrada& CaixaEntrada() const { return v_RegScript.v_CaixaEntrada; }
  t_ScriptCaixaSaida& CaixaSaida() { return v_RegScript.v_CaixaSaida; }
  const t_ScriptCaixaSaida& CaixaSaida() const { return v_RegScript.v_CaixaSaida; }
};

}  // namespace velmar
