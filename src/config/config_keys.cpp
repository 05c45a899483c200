/*
 * Builds, once, the table that describes each configuration key. An entry holds the key's section
 * and name, the record field it fills (or none), how its text is read, its default, the spellings
 * written for yes and no, whether the record's save writes it, and the group it is saved with. The
 * small builders all start from base and change one or two of these; buildTable lists every key
 * section by section. f_ChavesConfiguracao hands the table out as a span, and f_ChaveConfiguracao
 * finds one entry by section and key regardless of letter case. f_SeparadorListaSistema gives the
 * locale-based separator used as SepCsv's default.
 */
#include "config/config_keys.h"

#include <QLocale>
#include <vector>

#include "common/profile_file.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

using R = T_RegCfgCliente;
using L = LeituraCfg;

// The spellings a boolean key may be written with. A booleano's default is one of them and need
// not match that key's own written pair: AtivaComandoExecConexao defaults to "Nao" but writes
// "SIM" and "NÃO".
constexpr const char* kSim = "Sim";
constexpr const char* kNao = "N\u00E3o";    // "Não"
constexpr const char* kNaoA = "Nao";        // without the tilde
constexpr const char* kSIM = "SIM";
constexpr const char* kNAO = "NAO";
constexpr const char* kNAOT = "N\u00C3O";   // "NÃO"

// Every key starts as a Geral key written "Sim"/"Não". Later builders override only what they
// need.
ChaveCfg base(const char* secao, const char* chave, CampoCfg campo, L leitura, const char* padrao) {
  ChaveCfg c{};
  c.secao = secao;
  c.chave = chave;
  c.campo = campo;
  c.leitura = leitura;
  c.padrao = padrao;
  c.escritaSim = kSim;
  c.escritaNao = kNao;
  // Only a key bound to a record field is written by the record's save. Keys built with
  // std::monostate (semCampo) stay out of it.
  c.gravada = !std::holds_alternative<std::monostate>(campo);
  c.grupo = GrupoCfg::Geral;
  return c;
}

ChaveCfg texto(const char* s, const char* k, std::string R::*f, const char* def) {
  return base(s, k, f, L::Texto, def);
}
// Same as texto, but read in TextoAparado mode.
ChaveCfg aparado(const char* s, const char* k, std::string R::*f, const char* def) {
  return base(s, k, f, L::TextoAparado, def);
}
// Quoted text with an empty default.
ChaveCfg aspas(const char* s, const char* k, std::string R::*f) {
  auto c = base(s, k, f, L::Texto, "");
  c.entreAspas = true;
  return c;
}
// Kept scrambled in the file (Embaralhada). `quoted` adds the quoting aspas uses; only
// Conexao/Senha asks for it.
ChaveCfg senha(const char* s, const char* k, std::string R::*f, bool quoted = false) {
  auto c = base(s, k, f, L::Embaralhada, "");
  c.entreAspas = quoted;
  c.senha = true;
  return c;
}
// `sim` and `nao` are written for true and false, while `def` is the default text in whatever
// spelling the key uses.
ChaveCfg booleano(const char* s, const char* k, bool R::*f, L modo, const char* def,
                  const char* sim = kSim, const char* nao = kNao) {
  auto c = base(s, k, f, modo, def);
  c.escritaSim = sim;
  c.escritaNao = nao;
  return c;
}
// A template, so one builder takes both plain integer members and ElementoI8/ElementoU8 array
// elements. seNaoNumero is stored beside the default and may differ from it: ShowWindowExecConexao
// has "5" and 0, TratErroTamDesc "1" and 0.
template <class Campo>
ChaveCfg inteiro(const char* s, const char* k, Campo f, L modo, const char* def, std::int32_t seNaoNumero = 0) {
  auto c = base(s, k, f, modo, def);
  c.seNaoNumero = seNaoNumero;
  return c;
}
// Keys with no field: read where they are used, written by their feature.
ChaveCfg semCampo(const char* s, const char* k, L modo, const char* def) {
  return base(s, k, std::monostate{}, modo, def);
}
// The field is still filled when the file is read; only the save skips it.
ChaveCfg naoGravada(ChaveCfg c) {
  c.gravada = false;
  return c;
}
ChaveCfg grupo(ChaveCfg c, GrupoCfg g) {
  c.grupo = g;
  return c;
}
// Server keys take the record's current value as their default. So reading a context entry that
// lacks a key leaves the value that was there before.
ChaveCfg servidor(ChaveCfg c) {
  c.grupo = GrupoCfg::Servidor;
  c.padraoEhValorAtual = true;
  return c;
}

std::vector<ChaveCfg> buildTable() {
  std::vector<ChaveCfg> t;
  auto add = [&t](ChaveCfg c) { t.push_back(c); };

  // Server entry of the current context ("Servidor_" + context name).
  add(servidor(texto("Servidor", "Endereco", &R::v_Servidor, "")));
  // The port is kept as text, with default "50000".
  add(servidor(texto("Servidor", "PortaTcp", &R::v_PortaTcp, "50000")));
  add(servidor(inteiro("Servidor", "ProtTransp", &R::v_ProtTransp, L::IntD, "0", 0)));
  add(servidor(booleano("Servidor", "ObtemConfigAutomatica", &R::v_CfgAutomatica, L::Sim, kSim)));
  // No address is built in: the automatic configuration stays off until one is set.
  add(servidor(texto("Servidor", "URLConfigAutomatica", &R::v_Url, "")));
  {
    // Unlike the other server keys, this one falls back to its own "Sim" when the context entry
    // lacks it, not to the value left by the previous context.
    auto c = servidor(booleano("Servidor", "UsarProxyObterConfigAutomatica", &R::v_UsarProxyObter, L::Sim, kSim));
    c.padraoEhValorAtual = false;
    add(c);
  }

  // These defaults hold path macros and backslash separators. The record keeps them as written,
  // and f_ExpandeMacros turns them into usable paths.
  const char* dirs = "Diretorios Padroes Locais";
  add(texto(dirs, "Recepcao", &R::v_DirPadraoRx, "<LocalData>\\Recebidos"));
  add(texto(dirs, "Transmissao", &R::v_DirPadraoTx, "<LocalData>\\Enviar"));
  add(texto(dirs, "Tmp", &R::v_DirTmpRx, "<TEMP>\\~VelmarClTmp"));
  add(texto(dirs, "Recibos", &R::v_DirRecibos, "<LocalData>\\Recibos"));
  add(texto(dirs, "MensagensEnviadas", &R::v_DirMsgTx, "<LocalData>\\Mensagens\\Enviadas"));
  add(texto(dirs, "MensagensRecebidas", &R::v_DirMsgRx, "<LocalData>\\Mensagens\\Recebidas"));
  add(texto(dirs, "Protocolos", &R::v_DirProtocolos, "<LocalData>\\Protocolos"));
  // No default folder for signatures.
  add(texto(dirs, "Assinaturas", &R::v_DirSgnRx, ""));

  add(texto("Recibos", "ModeloPadrao", &R::v_ModeloReciboPadrao, "VelmarRe.Emf"));
  add(inteiro("Recibos", "VisualizacaoAutomatica", &R::v_VisualizarRecibos, L::Val, "2"));

  const char* cx = "Conexao";
  add(booleano(cx, "AtivaComandoExecConexao", &R::v_AtivaCmdExecConexao, L::Sim, kNaoA, kSIM, kNAOT));
  add(texto(cx, "ComandoExecConexao", &R::v_CmdExecConexao, ""));
  add(inteiro(cx, "ShowWindowExecConexao", &R::v_ShowWindowExecConexao, L::IntD, "5", 0));
  add(inteiro(cx, "Tipo", &R::v_TipoConexao, L::Val, "1"));
  // Here "Nao" is both the default and the spelling written for false.
  add(booleano(cx, "Alternativa", &R::v_ConexaoAlternativa, L::Sim, kNaoA, kSim, kNaoA));
  add(aspas(cx, "NomeDialUp", &R::v_NomeRasDial));
  add(aspas(cx, "Nome Usuario", &R::v_UserNameRasDial));
  {
    // lembrada marks a remembered password. It is set only here, on Proxy/SenhaProxy and on
    // Registro/Id4.
    auto c = senha(cx, "Senha", &R::v_PasswordRasDial, true);
    c.lembrada = true;
    add(c);
  }
  add(aspas(cx, "Dominio", &R::v_DominioRasDial));
  add(booleano(cx, "Desconectar no final", &R::v_FinalizarRasDial, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(cx, "DesconectarAoTrocarServidor", &R::v_DescTrocServ, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(cx, "MostrarTelaAutenticacao", &R::v_MostraTelaAutRasDial, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(cx, "DesconectarPorInatividade", &R::v_DescInatRasDial, L::Sim, kNaoA, kSim, kNaoA));
  // For these counts and times, seNaoNumero equals the default.
  add(inteiro(cx, "Tentativas", &R::v_TentRasDial, L::IntD, "1", 1));
  add(inteiro(cx, "IntervaloEntreTentativas", &R::v_IntervRasDial, L::IntD, "1", 1));
  add(inteiro(cx, "TempoSemAtividade", &R::v_TempoInatRasDial, L::IntD, "20", 20));
  add(inteiro(cx, "TempoPolling", &R::v_TempoPolling, L::IntD, "300000", 300000));

  add(inteiro("TimeOutRx", "Segundos", &R::v_TimeOutRx, L::Val, "300"));
  add(inteiro("TamMinVPM", "Bytes", &R::v_TamMinVPM, L::Val, "10240"));
  add(inteiro("Temporarios", "DiasManter", &R::v_ManterTemp, L::Val, "1"));

  add(booleano("LOGS", "LogEventos", &R::v_LogEventos, L::Sim, kNaoA, kSim, kNaoA));
  add(texto("LOGS", "ArqEventos", &R::v_ArqEventos, "<LocalData>\\Logs\\Eventos.log"));
  add(booleano("LOGS", "LogErros", &R::v_LogErros, L::Sim, kSim, kSim, kNaoA));
  add(texto("LOGS", "ArqErros", &R::v_ArqErros, "<LocalData>\\Logs\\Erros.log"));
  add(booleano("LOGS", "LogTx", &R::v_GeraLogTx, L::Sim, kNao));
  add(texto("LOGS", "ArqLogTx", &R::v_ArqLogTx, "<LocalData>\\Logs\\LogTx.log"));
  add(booleano("LOGS", "LogRx", &R::v_GeraLogRx, L::Sim, kNao));
  add(texto("LOGS", "ArqLogRx", &R::v_ArqLogRx, "<LocalData>\\Logs\\LogRx.log"));

  add(booleano("Refresh", "Automatica", &R::v_AtualizacaoAutomatica, L::Sim, kSim));
  add(inteiro("Refresh", "Intervalo", &R::v_TempoAtualizacao, L::Val, "5"));
  add(booleano("TreeViewAdm", "Classificar", &R::v_SortTreeView, L::Sim, kNAO, kSim, kNaoA));

  const char* g = "Geral";
  add(booleano(g, "MostrarLogonOk", &R::v_MostrarLogonOk, L::Sim, kNao, kSim, kNaoA));
  add(texto(g, "SepCsv", &R::v_Sepcsv, nullptr));  // default: f_SeparadorListaSistema
  // The maker's home page of the Help menu; hidden while empty.
  add(texto(g, "EnderecoHomePage", &R::v_EnderecoHomePage, ""));
  add(inteiro(g, "SelecaoEmListas", &R::v_TipoSelecaoLista, L::Val, "1"));
  // Read into the record but never saved back.
  add(naoGravada(texto(g, "SeparadorLista", &R::v_SeparadorLista, ";")));
  add(naoGravada(booleano(g, "RecVisRapida", &R::v_RecVisRapida, L::Sim, kSim)));
  // Window-layout keys with no field. Their values come from f_LeChave, and p_GravaChave writes
  // them one at a time.
  for (const char* k : {"BarraFuncoes", "BarraFerramentas", "BarraStatus"}) add(semCampo(g, k, L::Val, "1"));
  add(semCampo(g, "ListaPastas", L::Val, "0"));
  for (const char* k : {"ViewStyleEntradas", "ViewStyleSaidas", "ViewStyleHistEnt", "ViewStyleHistSai",
                        "ViewStyleHistRec", "ViewStyleProtOff"})
    add(semCampo(g, k, L::Val, "3"));
  for (const char* k : {"BarraFiltrosRxAlinhamento", "BarraFiltrosTxAlinhamento"}) add(semCampo(g, k, L::Val, "1"));

  const char* in = "Iniciar";
  add(booleano(in, "Identificacao", &R::v_IniciaIdentificacao, L::Sim, kSim, kSim, kNaoA));
  add(booleano(in, "OcultarPrincipal", &R::v_OcultarPrincipal, L::Sim, kSim, kSim, kNaoA));
  add(booleano(in, "Funcao", &R::v_IniciaFuncao, L::Sim, kSim, kSim, kNaoA));
  // The only key read in Estrito mode.
  add(inteiro(in, "FuncaoInicial", &R::v_FuncaoInicial, L::Estrito, "6"));

  const char* cs = "CaixaSaida";
  add(booleano(cs, "ConsultarAposEnviar", &R::v_ConsultarAposEnviar, L::Sim, kNaoA));
  add(booleano(cs, "DesejaReciboEntrega", &R::v_DesejaReciboEntrega, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(cs, "DesejaConfirmacaoRecebimento", &R::v_DesejaConfirmacaoRecebimento, L::Sim, kNaoA, kSim, kNaoA));
  add(inteiro(cs, "TrataArqJaTx", &R::v_TrataArqJaTx, L::Val, "0"));
  add(booleano(cs, "LimpaCaixaSaida", &R::v_LimpaCaixaSaida, L::Sim, kSim, kSim, kNaoA));
  add(booleano(cs, "CompactaAntes", &R::v_CompactaAntes, L::Sim, kSim, kSim, kNaoA));
  add(texto(cs, "AssuntoPadrao", &R::v_AssuntoPadrao, ""));
  add(inteiro(cs, "MetodoCompactacao", &R::v_MetodoCompact, L::Val, "0"));
  // A flag with no field, with default "Sim".
  add(semCampo(cs, "ForceMetodoCompactar40", L::Sim, kSim));
  add(inteiro(cs, "NumRetentArqTx", &R::v_NumRetentArqTx, L::IntD, "3", 3));
  add(inteiro(cs, "AcaoArqOrigemAposTx", &R::v_AcaoArqOrigemAposTx, L::Val, "0"));
  add(texto(cs, "DirDestArqOrigem", &R::v_DirDestArqOrigem, ""));
  add(booleano(cs, "AdicionaSelecaoTx", &R::v_AdicSelTx, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(cs, "ContornoItemFoco", &R::v_ContornoItemFoco, L::Sim, kSim, kSim, kNaoA));
  add(booleano(cs, "CopiarProtTx", &R::v_CopiarProtTx, L::Sim, kSim));
  add(booleano(cs, "ImprimirProtAposTx", &R::v_ImprimirProtAposTx, L::Sim, kNaoA));
  // These three keys form the DirDnloadRemoto group, so gravarGrupo can save them apart from the
  // rest of the file.
  add(grupo(texto(cs, "DirDnLoadRemoto", &R::v_DirDnloadRemoto, ""), GrupoCfg::DirDnloadRemoto));
  add(grupo(booleano(cs, "FixarDirDnloadRemoto", &R::v_FixarDirDnLoadRemoto, L::Sim, kNaoA, kSIM, kNAO),
            GrupoCfg::DirDnloadRemoto));
  add(grupo(booleano(cs, "DirDnloadObrigatorio", &R::v_DirDnloadobrigatorio, L::Sim, kNaoA, kSIM, kNAO),
            GrupoCfg::DirDnloadRemoto));
  // "NÃO" with tilde and capitals is both the default and the written false.
  add(booleano(cs, "AtivaValUpload", &R::v_AtivaValUpload, L::Sim, kNAOT, kSIM, kNAOT));
  add(texto(cs, "NomeDllValUpload", &R::v_NomeDllValUpload, "ValArqTx.DLL"));
  add(texto(cs, "NomeFuncaoValUpload", &R::v_NomeFuncaoValUpload, "f_ValidaArquivoUpload"));
  add(booleano(cs, "RestDadosProt", &R::v_RestDadosProt, L::Sim, kNAOT));

  const char* ce = "CaixaEntrada";
  add(inteiro(ce, "TrataArqRxExistente", &R::v_TrataArqRxExistente, L::Val, "0"));
  add(booleano(ce, "ConsultaAutomatica", &R::v_ConsultaAutomatica, L::Sim, kSim, kSim, kNaoA));
  add(inteiro(ce, "IntervaloConsulta", &R::v_IntervaloConsulta, L::Val, "5"));
  add(booleano(ce, "SoarAlarme", &R::v_SoarAlarme, L::Sim, kSim, kSim, kNaoA));
  add(booleano(ce, "MostrarMensagem", &R::v_MostrarMensagem, L::Sim, kSim, kSim, kNaoA));
  add(booleano(ce, "RxAutomatico", &R::v_RxAut, L::Sim, kNaoA, kSim, kNaoA));
  add(booleano(ce, "SelecAutomNaoRx", &R::v_SelecAutomatNaoRx, L::Sim, kSIM));
  add(inteiro(ce, "AceiteDirDnload", &R::v_AceiteDirDnload, L::IntD, "0", 0));
  add(aparado(ce, "UsrOrigemAut", &R::v_UsrOrigemAut, ""));
  add(aparado(ce, "UsrDestinoAut", &R::v_UsrDestinoAut, ""));
  add(inteiro(ce, "DiasDifData", &R::v_DiasDifData, L::IntD, "0", 0));
  add(inteiro(ce, "FlagDataAut", &R::v_FlagDataAut, L::IntD, "6", 6));
  add(booleano(ce, "CopiarProtRx", &R::v_CopiarProtRx, L::Sim, kSim));
  add(booleano(ce, "ImprimirProtAposRx", &R::v_ImprimirProtAposRx, L::Sim, kNaoA));
  add(inteiro(ce, "NumRetentArqRx", &R::v_NumRetentArqRx, L::IntD, "2", 2));
  add(booleano(ce, "SalvarProtRx", &R::v_SalvarProtRx, L::Sim, kSim));
  add(inteiro(ce, "SalvarProtRxComo", &R::v_SalvarProtRxComo, L::IntD, "6", 6));
  add(inteiro(ce, "FormatoNomeProtRx", &R::v_FormatoNomeProtRx, L::IntD, "0", 0));
  add(texto(ce, "PrefixoProtRx", &R::v_PrefixoProtRx, ""));
  add(texto(ce, "SufixoProtRx", &R::v_SufixoProtRx, ""));
  add(booleano(ce, "RemoverPTDAposSalvarOutroFmt", &R::v_RemoverPTDAposSalvarOutroFmt, L::Sim, kNao));
  add(inteiro(ce, "TratErroTamDesc", &R::v_TratErroTamDesc, L::IntD, "1", 0));
  // SortColuna0..2 and SortOrdem0..2 fill elements 0 to 2 of v_ColunaClassificar and
  // v_OrdemClassificar. A column defaults to -1 and an order to 0. The loop bound 3 must match
  // both name arrays.
  static const char* kSortColuna[] = {"SortColuna0", "SortColuna1", "SortColuna2"};
  static const char* kSortOrdem[] = {"SortOrdem0", "SortOrdem1", "SortOrdem2"};
  for (int i = 0; i < 3; ++i) {
    add(inteiro(ce, kSortColuna[i], ElementoI8{&R::v_ColunaClassificar, i}, L::IntD, "-1", -1));
    add(inteiro(ce, kSortOrdem[i], ElementoU8{&R::v_OrdemClassificar, i}, L::IntD, "0", 0));
  }
  add(booleano(ce, "AtivaComandoExecRx", &R::v_AtivaComandoExecRx, L::Sim, kNaoA, kSIM, kNAOT));
  add(texto(ce, "ComandoExecRx", &R::v_ComandoExecRx, ""));
  add(inteiro(ce, "ShowWindowExecRx", &R::v_ShowWindowExecRx, L::IntD, "5", 0));

  const char* h = "Historicos";
  add(texto(h, "NomeArqHistSai", &R::v_NomeArqHistSai, "<LocalData>\\Historicos\\VelmarCl_LHS.csv"));
  add(texto(h, "NomeArqHistEnt", &R::v_NomeArqHistEnt, "<LocalData>\\Historicos\\VelmarCl_LHE.csv"));
  add(inteiro(h, "NumDiasRetencaoEntradas", &R::v_NumDiasHistEnt, L::Val, "1"));
  add(booleano(h, "SalvarExpurgoEntradas", &R::v_SalvarExpurgoEnt, L::Sim, kNaoA, kSIM, kNAO));
  add(inteiro(h, "NumDiasRetencaoSaidas", &R::v_NumDiasHistSai, L::Val, "1"));
  add(booleano(h, "SalvarExpurgoSaidas", &R::v_SalvarExpurgoSai, L::Sim, kNaoA, kSim, kNaoA));
  add(texto(h, "DiretorioExpurgo", &R::v_DirExpurgo, "<TEMP>"));

  const char* px = "Proxy";
  add(inteiro(px, "UsarProxy", &R::v_UsarProxy, L::IntD, "0", 0));
  add(inteiro(px, "TipoProxyTcp", &R::v_TipoProxy, L::Val, "1"));
  add(texto(px, "ServidorProxyTcp", &R::v_ServProxy, ""));
  add(texto(px, "PortaProxyTcp", &R::v_PortaProxy, "8080"));
  // User, password, domain and MemorizarProxy form the AutenticacaoProxy group, saved apart from
  // the other Proxy keys.
  add(grupo(aparado(px, "UsuarioProxy", &R::v_UsuarioProxy, ""), GrupoCfg::AutenticacaoProxy));
  {
    auto c = grupo(senha(px, "SenhaProxy", &R::v_SenhaProxy), GrupoCfg::AutenticacaoProxy);
    c.lembrada = true;
    add(c);
  }
  add(grupo(aparado(px, "DominioProxy", &R::v_DominioProxy, ""), GrupoCfg::AutenticacaoProxy));
  add(grupo(booleano(px, "MemorizarProxy", &R::v_MemorizarProxy, L::Sim, kSIM), GrupoCfg::AutenticacaoProxy));

  const char* cd = "CertificacaoDigital";
  // These yes/no keys are read in EhSim mode, as is Logon/Mem.
  add(booleano(cd, "AssinarArquivos", &R::v_AssinarArquivos, L::EhSim, kNao));
  add(booleano(cd, "CheckOnline", &R::v_CheckOnline, L::EhSim, kSim));
  add(booleano(cd, "ForceSelection", &R::v_ForceSelection, L::EhSim, kNao));
  add(inteiro(cd, "StoreLocation", &R::v_StoreLocation, L::IntD, "0", 0));
  add(booleano(cd, "ValidaCertificadoRx", &R::v_ValidaCertificadoRx, L::EhSim, kSim));
  add(booleano(cd, "ValidaAssinaturaRx", &R::v_VerificaAssinaturaRx, L::EhSim, kSim));
  add(texto(cd, "ThumbprintSelecionado", &R::v_ThumbPrintSelecionado, ""));
  add(booleano(cd, "FiltroSohCertValidos", &R::v_FiltroSohCertValidos, L::EhSim, kSim));

  const char* hb = "Habilitacoes";
  // Scrambled in the file but not marked lembrada, unlike the three remembered passwords.
  add(senha(hb, "SenhaHabilitacao", &R::v_SenhaHabilitacao));
  // Eighteen switches, each defaulting to "Sim". Key names such as "CaixaEntrada" repeat section
  // names elsewhere, which is harmless because lookup matches section and key together.
  const std::pair<const char*, bool R::*> habs[] = {
      {"CaixaEntrada", &R::v_HabCaixaEntrada},   {"CaixaSaida", &R::v_HabCaixaSaida},
      {"HistoricoEntradas", &R::v_HabHistEnt},   {"HistoricoArqEnv", &R::v_HabHistArqEnv},
      {"HistoricoSaidas", &R::v_HabHistSai},     {"RecibosDisponiveis", &R::v_HabRecibosDisp},
      {"AlteraSenha", &R::v_HabAltSenha},        {"MenuExibir", &R::v_HabMenuExibir},
      {"CfgDiretorios", &R::v_HabCfgDiretorios}, {"CfgConexao", &R::v_HabCfgConexao},
      {"CfgServidor", &R::v_HabCfgServidor},     {"CfgEnviar", &R::v_HabCfgEnviar},
      {"CfgReceber", &R::v_HabCfgReceber},       {"CfgHistoricos", &R::v_HabCfgHistoricos},
      {"CfgGeral", &R::v_HabCfgGeral},           {"CfgIniciar", &R::v_HabCfgIniciar},
      {"CfgCertDig", &R::v_HabCfgCertDig},       {"CfgContextos", &R::v_HabCfgContextos}};
  for (const auto& [k, f] : habs) add(booleano(hb, k, f, L::Sim, kSim));

  const char* pg = "PaginaImpressao";
  add(inteiro(pg, "MargemEsquerda", &R::v_PrinterMargemEsquerda, L::IntD, "20", 20));
  add(inteiro(pg, "MargemDireita", &R::v_PrinterMargemDireita, L::IntD, "20", 20));
  add(inteiro(pg, "MargemSuperior", &R::v_PrinterMargemSuperior, L::IntD, "20", 20));
  add(inteiro(pg, "MargemInferior", &R::v_PrinterMargemInferior, L::IntD, "20", 20));
  add(booleano("Instalacao", "PrimeiraVez", &R::v_Instalacao, L::Sim, kSim, kNAO, kNAO));
  add(naoGravada(texto("Licenciamento", "Imagem", &R::v_NomeArqLogoParceiro, "VelmarLi.bmp")));
  // Logon keys with no field, read and written by f_LeLogon and p_GravaLogon.
  add(semCampo("Logon", "UltimoUsuario", L::Texto, ""));
  add(semCampo("Logon", "UltimoContexto", L::Texto, ""));
  add(semCampo("Logon", "Mem", L::EhSim, kNao));
  {
    // Holds the f_TextoId4 text, scrambled. Having no field, it is not written by the record's
    // save.
    auto c = semCampo("Registro", "Id4", L::Embaralhada, "");
    c.senha = true;
    c.lembrada = true;
    add(c);
  }
  // The stamp of the last applied update file, which p_AplicaArquivoAtualizacao compares against.
  add(semCampo("Atualizacao", "Codigo", L::IntD, "0"));
  return t;
}

}  // namespace

std::span<const ChaveCfg> f_ChavesConfiguracao() {
  // A function-local static, built on the first call with thread-safe initialisation. The span,
  // and every pointer f_ChaveConfiguracao returns, stay valid until the program exits.
  static const std::vector<ChaveCfg> table = buildTable();
  return table;
}

const ChaveCfg* f_ChaveConfiguracao(std::string_view secao, std::string_view chave) {
  // Both sides go through toWindows1252 and profileUpper, so "geral" matches "GERAL" and non-ASCII
  // letters compare in one encoding. The scan is linear, returns the first match or nullptr, and
  // converts every entry again on each call.
  const std::string s = profileUpper(toWindows1252(secao));
  const std::string k = profileUpper(toWindows1252(chave));
  for (const auto& c : f_ChavesConfiguracao())
    if (profileUpper(toWindows1252(c.secao)) == s && profileUpper(toWindows1252(c.chave)) == k) return &c;
  return nullptr;
}

std::string f_SeparadorListaSistema() {
  // For example, a locale with a decimal comma gives ";" and one with a decimal point gives ",".
  // The list separator therefore never equals the decimal mark.
  return QLocale::system().decimalPoint() == QStringLiteral(",") ? ";" : ",";
}

}  // namespace velmar
