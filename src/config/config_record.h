#pragma once
// The client's configuration record: one field per key of the configuration
// file (see config_keys.h for the sections, keys, defaults and write rules).
// Enumerations are kept as bytes, as read: a value outside its list stays as
// it is and each user copes with it.

#include <array>
#include <cstdint>
#include <string>

#include "config/log_settings.h"

namespace velmar {

enum t_ProtTransporte : std::uint8_t { pt_Velmarion, pt_HTTP, pt_Nenhum };
enum T_TipoConexao : std::uint8_t { ConexaoDialUp, ConexaoManual, ConexaoRede };
enum t_TipoProxy : std::uint8_t { t_ProxySocks4, t_ProxyHTTP };
enum t_MetodoCompact : std::uint8_t { mcAuto, mcRapido, mcLento, mcPacote, mcPacoteCifrado };
enum t_TrataArqJaTx : std::uint8_t { t_taMantemAnterior, t_taErroComAviso, t_taErroSemAviso };
enum t_TrataArqRxExistente : std::uint8_t {
  rxe_Pergunta, rxe_Sequencia, rxe_Suprime, rxe_Erro, rxe_MantemAnterior, rxe_RecebeSeMaisRecente
};
enum t_AceiteDirDnload : std::uint8_t { adDialogo, adRedireciona, adSempre };
enum T_FlagData : std::uint8_t {
  fdIgual, fdMenor, fdMenorIgual, fdMaiorIgual, fdMaior, fdDiferente, fdAsterisco, fdEntre
};
enum t_VisualizarRecibos : std::uint8_t { vrNaoVisualizar, vrVisualizarIndividualmente, vrVisualizarTodos };
enum T_TratErroTamDesc : std::uint8_t { tetNaoAceita, tetAceitaSomenteSeRxMaior, tetAceitaRxDiferente };

// Pages of the configuration dialog, in the order the command line numbers them.
enum t_IdConfig : std::uint8_t {
  icPastas, icReceber, icEnviar, icHistoricos, icGeral, icGerenciamento, icContextoServidor,
  icConexaoRede, icIniciar, icCertificados, icHabilitacoes
};

// The LOGS section comes from LogSettings, which the event logs take as is.
struct T_RegCfgCliente : LogSettings {
  // Current context and its server entry.
  std::string v_Contexto;
  std::string v_Servidor;
  std::string v_PortaTcp;
  std::uint8_t v_ProtTransp = 0;
  bool v_CfgAutomatica = false;
  std::string v_Url;
  bool v_UsarProxyObter = false;

  // Diretorios Padroes Locais, Recibos
  std::string v_DirPadraoRx, v_DirPadraoTx, v_DirTmpRx, v_DirRecibos, v_DirMsgTx, v_DirMsgRx,
      v_DirProtocolos, v_DirSgnRx;
  std::string v_ModeloReciboPadrao;
  std::uint8_t v_VisualizarRecibos = 0;

  // Conexao
  bool v_AtivaCmdExecConexao = false;
  std::string v_CmdExecConexao;
  std::int32_t v_ShowWindowExecConexao = 0;
  std::uint8_t v_TipoConexao = 0;
  bool v_ConexaoAlternativa = false;
  std::string v_NomeRasDial, v_UserNameRasDial, v_PasswordRasDial, v_DominioRasDial;
  bool v_FinalizarRasDial = false, v_DescTrocServ = false, v_MostraTelaAutRasDial = false,
       v_DescInatRasDial = false;
  std::int32_t v_TentRasDial = 0, v_IntervRasDial = 0, v_TempoInatRasDial = 0, v_TempoPolling = 0;

  // TimeOutRx, TamMinVPM, Temporarios
  std::int32_t v_TimeOutRx = 0, v_TamMinVPM = 0, v_ManterTemp = 0;

  // Refresh, TreeViewAdm (kept for the administration program)
  bool v_AtualizacaoAutomatica = false;
  std::int32_t v_TempoAtualizacao = 0;
  bool v_SortTreeView = false;

  // Geral
  bool v_MostrarLogonOk = false;
  std::string v_Sepcsv;
  std::string v_EnderecoHomePage;
  std::int32_t v_TipoSelecaoLista = 0;
  std::string v_SeparadorLista;
  bool v_RecVisRapida = false;

  // Iniciar
  bool v_IniciaIdentificacao = false, v_OcultarPrincipal = false, v_IniciaFuncao = false;
  std::int32_t v_FuncaoInicial = 0;

  // CaixaSaida
  bool v_ConsultarAposEnviar = false, v_DesejaReciboEntrega = false,
       v_DesejaConfirmacaoRecebimento = false;
  std::uint8_t v_TrataArqJaTx = 0;
  bool v_LimpaCaixaSaida = false, v_CompactaAntes = false;
  std::string v_AssuntoPadrao;
  std::uint8_t v_MetodoCompact = 0;
  std::int32_t v_NumRetentArqTx = 0, v_AcaoArqOrigemAposTx = 0;
  std::string v_DirDestArqOrigem;
  bool v_AdicSelTx = false, v_ContornoItemFoco = false, v_CopiarProtTx = false,
       v_ImprimirProtAposTx = false;
  std::string v_DirDnloadRemoto;
  bool v_FixarDirDnLoadRemoto = false, v_DirDnloadobrigatorio = false, v_AtivaValUpload = false;
  std::string v_NomeDllValUpload, v_NomeFuncaoValUpload;
  bool v_RestDadosProt = false;

  // CaixaEntrada
  std::uint8_t v_TrataArqRxExistente = 0;
  bool v_ConsultaAutomatica = false;
  std::int32_t v_IntervaloConsulta = 0;
  bool v_SoarAlarme = false, v_MostrarMensagem = false, v_RxAut = false, v_SelecAutomatNaoRx = false;
  std::uint8_t v_AceiteDirDnload = 0;
  std::string v_UsrOrigemAut, v_UsrDestinoAut;
  std::int32_t v_DiasDifData = 0;
  std::uint8_t v_FlagDataAut = 0;
  bool v_CopiarProtRx = false, v_ImprimirProtAposRx = false;
  std::int32_t v_NumRetentArqRx = 0;
  bool v_SalvarProtRx = false;
  std::int32_t v_SalvarProtRxComo = 0, v_FormatoNomeProtRx = 0;
  std::string v_PrefixoProtRx, v_SufixoProtRx;
  bool v_RemoverPTDAposSalvarOutroFmt = false;
  std::uint8_t v_TratErroTamDesc = 0;
  std::array<std::int8_t, 3> v_ColunaClassificar{};   // -1: none
  std::array<std::uint8_t, 3> v_OrdemClassificar{};   // 0 ascending, 1 descending
  bool v_AtivaComandoExecRx = false;
  std::string v_ComandoExecRx;
  std::int32_t v_ShowWindowExecRx = 0;

  // Historicos
  std::string v_NomeArqHistSai, v_NomeArqHistEnt;
  std::int32_t v_NumDiasHistEnt = 0;
  bool v_SalvarExpurgoEnt = false;
  std::int32_t v_NumDiasHistSai = 0;
  bool v_SalvarExpurgoSai = false;
  std::string v_DirExpurgo;

  // Proxy
  std::int32_t v_UsarProxy = 0;
  std::uint8_t v_TipoProxy = 0;
  std::string v_ServProxy, v_PortaProxy, v_UsuarioProxy, v_SenhaProxy, v_DominioProxy;
  bool v_MemorizarProxy = false;

  // CertificacaoDigital
  bool v_AssinarArquivos = false, v_CheckOnline = false, v_ForceSelection = false;
  std::int32_t v_StoreLocation = 0;
  bool v_ValidaCertificadoRx = false, v_VerificaAssinaturaRx = false;
  std::string v_ThumbPrintSelecionado;
  bool v_FiltroSohCertValidos = false;

  // Habilitacoes
  std::string v_SenhaHabilitacao;
  bool v_HabCaixaEntrada = false, v_HabCaixaSaida = false, v_HabHistEnt = false,
       v_HabHistArqEnv = false, v_HabHistSai = false, v_HabRecibosDisp = false,
       v_HabAltSenha = false, v_HabMenuExibir = false, v_HabCfgDiretorios = false,
       v_HabCfgConexao = false, v_HabCfgServidor = false, v_HabCfgEnviar = false,
       v_HabCfgReceber = false, v_HabCfgHistoricos = false, v_HabCfgGeral = false,
       v_HabCfgIniciar = false, v_HabCfgCertDig = false, v_HabCfgContextos = false;

  // PaginaImpressao, Instalacao, Licenciamento
  std::int32_t v_PrinterMargemEsquerda = 0, v_PrinterMargemDireita = 0,
               v_PrinterMargemSuperior = 0, v_PrinterMargemInferior = 0;
  bool v_Instalacao = false;
  std::string v_NomeArqLogoParceiro;

  // Not kept in the file: false or empty for the whole run (the last one is
  // set only by the configuration dialog).
  bool v_IgnorarErroCheckSumRx = false;
  bool v_OrdenarServidor = false;
  std::string v_CaminhoCertificado;
  bool v_MantemArquivoSgnRx = false;
};

}  // namespace velmar
