/*
 * Moves one file by itself over the client's control connection and answers with an error-table
 * number. An upload checks the name (a Windows-1252 form, the field length, the short-name rule),
 * reads the size and date, and fills the request through the shared helpers. It then checks the
 * subject, addressee and protocol data, runs the transaction, links the remaining addressees and
 * logs the sending. A download makes sure every reception folder exists and swaps the caller's
 * existing-file rule into the configuration for the call. It then runs the transaction and hands
 * the landed file to f_ConfereTamanhoRecebido.
 */
#include "mailboxes/single_file_transfer.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/date_time.h"
#include "common/file_routines.h"
#include "common/path_names.h"
#include "common/file_version.h"
#include "packages/hk_streams.h"
#include "common/integrity.h"
#include "common/windows1252.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "session/event_logs.h"
#include "wire/transaction_codes.h"
#include "wire/transfer_records.h"
#include "mailboxes/file_link.h"
#include "mailboxes/protocol_data_name.h"
#include "mailboxes/size_quarantine.h"
#include "transport/socket_component.h"

namespace velmar {

namespace fs = std::filesystem;

namespace {

// Cuts by bytes; shorter text comes back unchanged.
std::string f_Ate(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// Returns the text before the first sep, or the whole text when sep is absent, so "a;b" gives "a".
std::string f_PrimeiroCampo(const std::string& text, char sep) {
  const std::size_t at = text.find(sep);
  return at == std::string::npos ? text : text.substr(0, at);
}

}  // namespace

// Methods above mcLento travel as a simple package, and mcLento and below travel as the legacy
// type.
t_TipoPacote f_TipoPacote(std::uint8_t v_MetodoCompact) {
  return v_MetodoCompact > mcLento ? t_TipoPacote::tpPacoteSimples : t_TipoPacote::tpLegado;
}

std::string f_NomeParaRequisicao(const std::string& v_Caminho) {
  // The field holds Windows-1252 characters: lengths are counted there, so an
  // accented letter is one character, not two.
  const std::optional<std::string> caminho = toWindows1252Exact(v_Caminho);
  if (!caminho) return {};
  // When it fits, the caller's own text is returned, not the converted form.
  if (caminho->size() <= c_MaxNomeArquivo) return v_Caminho;
  const std::size_t barraNome = caminho->find_last_of('/');
  const std::string nome = barraNome == std::string::npos ? *caminho : caminho->substr(barraNome + 1);
  // Even the bare file name cannot fit in the field.
  if (nome.size() > c_MaxNomeArquivo) return {};
  // A name that fills the field travels without any folder.
  if (nome.size() + 1 > c_MaxNomeArquivo) return fromWindows1252(nome);
  // The folder's tail, starting at a separator, then the whole name.
  const std::string pasta = caminho->substr(0, caminho->size() - nome.size());
  const std::size_t cabe = c_MaxNomeArquivo - nome.size();
  // Take a 150-character path with a 20-character name: cabe is 100, so fim is the last 100
  // characters of the 130-character folder. Cutting fim at its first "/" makes the result start at
  // a separator and stay within 120 characters.
  std::string fim = pasta.substr(pasta.size() - cabe);
  const std::size_t barra = fim.find('/');
  fim = barra == std::string::npos ? "/" : fim.substr(barra);
  return fromWindows1252(fim + nome);
}

bool f_PegaTamDataArq(const std::string& v_NomeArquivo, t_TipoPacote v_TipoCompac,
                      const std::string& v_ChaveCriptoArq, std::int64_t& v_TamArquivo,
                      std::uint32_t& v_DataArquivo) {
  v_TamArquivo = 0;
  v_DataArquivo = 0;
  const std::int64_t data = f_DataArquivo(v_NomeArquivo);
  const std::int64_t tamanho = f_TamanhoArquivo(v_NomeArquivo);
  // A negative answer from either call means the file could not be read, and both outputs stay 0.
  if (data < 0 || tamanho < 0) return false;
  v_DataArquivo = static_cast<std::uint32_t>(data);
  // Plain files report their size on disk. Composite and folder packages instead report the
  // unpacked total from the package's entry list.
  if (v_TipoCompac != t_TipoPacote::tpPacoteComposto && v_TipoCompac != t_TipoPacote::tpPacotePasta) {
    v_TamArquivo = tamanho;
    return true;
  }
  try {
    THKStreams pacote;
    pacote.Key = v_ChaveCriptoArq;
    std::vector<std::string> entradas;
    // When the list cannot be read, the date is already set and the size stays 0.
    if (!pacote.GetEntriesList(v_NomeArquivo, entradas)) return false;
    v_TamArquivo = static_cast<std::uint32_t>(pacote.OutputFileSize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool f_NomeLongo(const std::string& v_Caminho) {
  const fs::path nome = fs::path(v_Caminho).filename();
  const std::string extensao = nome.extension().string();
  // The stem must be over 8 characters or the extension, without its dot, over 3. "relatorio.txt"
  // is long by its 9-character stem, and "a.html" by its 4-character extension.
  return nome.stem().string().size() > 8 || (extensao.empty() ? 0 : extensao.size() - 1) > 3;
}

void p_PoeTamanho(t_RegArqTransm& tx, std::int64_t v_Tamanho) {
  // A 5 GiB size (0x140000000) gives a low word of 0x40000000 and a high word of 1.
  tx.v_LowTamArquivo = static_cast<std::uint32_t>(v_Tamanho);
  tx.v_HighTamArquivo = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v_Tamanho) >> 32);
}

void p_PreencheRequisicaoTx(TfrCliente& v_Cliente, t_RegArqTransm& tx, const std::string& v_NomeRequisicao,
                            const std::string& v_Arquivo, const std::string& v_Descricao,
                            const std::string& v_Destino, const std::string& v_DirDnload, bool v_ForcaDirDnload) {
  const T_RegCfgCliente& cfg = v_Cliente.config().v_RegCfgCliente;
  const T_RespLogonOk& logon = v_Cliente.session.v_RegRespLogon;
  tx.v_NomeArquivo = v_NomeRequisicao;
  // A file without a version resource leaves the version fields as they were.
  if (const std::optional<VersaoArquivo> versao = versaoDoArquivo(v_Arquivo)) {
    tx.v_VersaoMaior = versao->maior;
    tx.v_VersaoMenor = versao->menor;
    tx.v_VersaoRelease = versao->release;
    tx.v_VersaoBuild = versao->build;
  }
  tx.v_Descricao = f_Ate(v_Descricao, 200);
  tx.v_Destinatario = f_Ate(v_Destino, 25);
  // The signature type is 1 when the logon makes certificates mandatory, or makes them optional
  // and the configuration asks to sign.
  tx.v_TipoAssinatura = (logon.v_TipCertDig == T_CertDig::tcd_Obrigatorio ||
                         (logon.v_TipCertDig == T_CertDig::tcd_Opcional && cfg.v_AssinarArquivos))
                            ? 1
                            : 0;
  tx.v_InfoTxRx = logon.v_InfoTxRx;
  tx.v_Usuario = logon.v_Usuario;
  tx.v_DirDnLoad = f_Ate(v_DirDnload, 80);
  tx.v_ForcaDirDnload = v_ForcaDirDnload;
  // Either the logon answer or the configuration asking is enough, for the receipt and for the
  // confirmation.
  tx.v_ReciboDeEntrega = logon.v_DesejaReciboDeEntrega || cfg.v_DesejaReciboEntrega;
  tx.v_ConfirmaRecepcao = logon.v_DesejaConfirmacaoDaRecepcao || cfg.v_DesejaConfirmacaoRecebimento;
}

std::vector<t_ErroLink> p_LinkDemaisDestinos(TfrCliente& v_Cliente, std::int32_t v_IsnArquivo,
                                             const std::string& v_Arquivo, std::uint32_t v_DataArquivo,
                                             std::uint64_t v_TamArquivo, const std::string& v_Destinos,
                                             TBotaoCancelar* v_BotaoCancelar) {
  std::vector<std::string> outros = f_SeparaDestinos(v_Destinos);
  // With fewer than two addressees there is nobody to link, because the first one already received
  // the upload.
  if (outros.size() < 2) return {};
  outros.erase(outros.begin());
  // Links carry only the file name, together with the stored file's number, date and size.
  return p_LinkArquivo(v_Cliente, v_IsnArquivo, fs::path(v_Arquivo).filename().string(), v_DataArquivo,
                       v_TamArquivo, outros, v_BotaoCancelar);
}

void p_ApenasLeitura(const std::string& v_Arquivo) {
  std::error_code ec;
  // Removes write permission for owner, group and others. A failure is caught in ec and otherwise
  // ignored.
  fs::permissions(v_Arquivo, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
}

int f_TransmiteArquivoIndividual(TfrCliente& v_Cliente, const std::string& v_NomeArqAux,
                                 const std::string& v_DescricaoAux, const std::string& v_DestinatarioAux,
                                 const std::string& v_DirDnloadAux, bool v_ForcaDirDnloadAux,
                                 bool v_MsgOffLine, std::string& v_MsgErroRetorno,
                                 TBotaoCancelar* btCancelaTransacao, std::vector<t_ErroLink>* v_ErrosLink,
                                 bool* v_JaEnviado) {
  // The outputs are reset first, so no earlier call's values survive an early return.
  v_MsgErroRetorno.clear();
  if (v_ErrosLink) v_ErrosLink->clear();
  if (v_JaEnviado) *v_JaEnviado = false;
  if (!v_Cliente.f_PodeIniciarComando()) return wireCode(ErrorCode::PreviousTransactionPending);
  const EventLogs& logs = v_Cliente.logs();
  // Every refusal before the transaction stores the text for the caller, writes it to the error
  // log and returns TransactionStart.
  auto recusa = [&](const std::string& texto) {
    v_MsgErroRetorno = texto;
    logs.p_LogErros(texto);
    return wireCode(ErrorCode::TransactionStart);
  };
  try {
    ConfiguracaoCliente& config = v_Cliente.config();
    const T_RegCfgCliente& cfg = config.v_RegCfgCliente;
    const T_RespLogonOk& logon = v_Cliente.session.v_RegRespLogon;

    // Names travel in Windows-1252; a name that has no form there cannot be
    // announced as it is.
    if (!toWindows1252Exact(v_NomeArqAux))
      return recusa("Erro: nome de arquivo com caracteres não representáveis no servidor: " + v_NomeArqAux);
    const std::string caminho = f_NomeParaRequisicao(v_NomeArqAux);
    // An empty result covers a name that is too long for the field even after cutting.
    if (caminho.empty()) return recusa("Erro: nome de arquivo longo demais: " + v_NomeArqAux);

    auto arquivo = std::make_unique<t_RegArqTransm>();
    t_RegArqTransm& tx = *arquivo;
    // The short-name rule is tested on the local path as given, not on the shortened request name.
    if (logon.v_ConverterNomesLongos && f_NomeLongo(v_NomeArqAux))
      return recusa("Erro: nome longo não permitido no contexto: " + v_NomeArqAux);
    tx.v_TipoCompac = f_TipoPacote(cfg.v_MetodoCompact);
    tx.v_TipoCript = 0;
    std::int64_t tamanho = 0;
    std::uint32_t data = 0;
    // For package types the size read here is the unpacked total, and it also goes to the link
    // step.
    if (!f_PegaTamDataArq(v_NomeArqAux, tx.v_TipoCompac, "", tamanho, data))
      return recusa("Erro: arquivo não acessível: " + v_NomeArqAux);
    p_PoeTamanho(tx, tamanho);
    tx.v_TamTotal = tamanho;
    tx.v_DataArquivo = data;

    // Only the first ";" field is the request's addressee. The full list goes to the link step
    // after the upload.
    const std::string destino = f_PrimeiroCampo(v_DestinatarioAux, ';');
    p_PreencheRequisicaoTx(v_Cliente, tx, caminho, v_NomeArqAux, v_DescricaoAux, destino, v_DirDnloadAux,
                           v_ForcaDirDnloadAux);
    tx.v_TemProtocolo = logon.v_TemProtocolo;
    tx.v_Crc32 = 0;

    // The check runs after truncation. A list starting with ";" gives an empty first addressee and
    // is refused.
    if (tx.v_Descricao.empty() || tx.v_Destinatario.empty())
      return recusa("Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, " +
                    v_NomeArqAux);

    std::string nomeDadosProtocolo;
    // A conversation message is sent without protocol data. Otherwise the protocol data file must
    // exist, or the upload is refused.
    if (logon.v_TemProtocolo) {
      if (v_MsgOffLine) {
        tx.v_TemProtocolo = false;
      } else {
        nomeDadosProtocolo = f_NomeDadosProtocolo(config, v_NomeArqAux, v_Cliente.session.v_RegLogonEnvia.v_Contexto,
                                                  v_Cliente.session.v_RegLogonEnvia.v_CodUsr, destino);
        if (nomeDadosProtocolo.empty() || !f_ArquivoExiste(nomeDadosProtocolo))
          return recusa("Erro: protocolo de envio para o arquivo " + v_NomeArqAux + " não foi preenchido.");
      }
    }

    const auto pedido = std::make_unique<TransactionRequest>(v_Cliente.SockSincrono(),
                                                             TransactionCode::Transmissao);
    pedido->v_BotaoCancelar = btCancelaTransacao;
    pedido->v_NomeArqLocal = v_NomeArqAux;
    pedido->v_NovoNome = v_NomeArqAux;
    pedido->v_NomeDadosProtocolo = nomeDadosProtocolo;
    setPayload(pedido->v_RegTx, c_TipoRegPedido, tx);
    v_Cliente.p_ExecutaTransacaoCompletaEx(*pedido);
    // A server error record is logged with the file name, and its code is returned as is.
    if (pedido->v_RegRx.v_TipoReg == c_TipoRegErro) {
      const T_RegErro erro = payloadAs<T_RegErro>(pedido->v_RegRx);
      logs.p_LogErros(erro.v_Descricao + ", arquivo: " + v_NomeArqAux);
      return erro.v_CodErro;
    }
    const t_RegRespTransm respTx = payloadAs<t_RegRespTransm>(pedido->v_RegRx);
    // This is set only for a non-error answer, from the record type of the reply.
    if (v_JaEnviado) *v_JaEnviado = pedido->v_RegRx.v_TipoReg == c_TipoRegJaEnviado;

    // Link refusals do not change the 0 result; they reach the caller only through v_ErrosLink.
    std::vector<t_ErroLink> erros = p_LinkDemaisDestinos(v_Cliente, respTx.v_IsnArquivo, v_NomeArqAux, data,
                                                         static_cast<std::uint64_t>(tamanho), v_DestinatarioAux,
                                                         btCancelaTransacao);
    if (v_ErrosLink) *v_ErrosLink = std::move(erros);
    // A conversation message becomes read-only only after a successful upload.
    if (v_MsgOffLine) p_ApenasLeitura(v_NomeArqAux);
    logs.p_LogTransmissao(transferLogLine(logon.v_Usuario, destino, respTx.v_DataEntrada, v_NomeArqAux));
    return wireCode(ErrorCode::Success);
  } catch (const std::exception& e) {
    // Any exception becomes TransactionExecution, with its text in v_MsgErroRetorno.
    v_MsgErroRetorno = std::string("f_TransmiteArquivoIndividual:") + e.what();
    return wireCode(ErrorCode::TransactionExecution);
  }
}

int f_RecebeArquivoIndividual(TfrCliente& v_Cliente, std::int32_t v_IsnArqRef,
                              const std::string& v_DiretorioDestino, std::string& v_CaminhoRx,
                              std::uint8_t v_TrExiste, TBotaoCancelar* v_BotaoCancelar) {
  v_CaminhoRx.clear();
  if (!v_Cliente.f_PodeIniciarComando()) return wireCode(ErrorCode::TransactionExecution);
  const T_RespLogonOk& logon = v_Cliente.session.v_RegRespLogon;
  if (logon.v_BloqRecebeArquivos) return wireCode(ErrorCode::NoPermissionForFunction);
  const EventLogs& logs = v_Cliente.logs();
  ConfiguracaoCliente& config = v_Cliente.config();
  T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  const ErrorReporter& reporter = v_Cliente.reporter();

  v_Cliente.lastTransfer.v_JanRecibos = false;
  // An empty destination falls back to the configured reception folder.
  std::string pastaRx = v_DiretorioDestino.empty() ? cfg.v_DirPadraoRx : v_DiretorioDestino;

  // Every folder a reception may write to must exist or be made now.
  const Interacao interacao{reporter.f_PodeMostrar(), nullptr};
  // Each folder is checked after macro expansion. The first one that fails ends the call before
  // any request is built.
  for (const std::string* pasta : {&cfg.v_DirPadraoRx, &cfg.v_DirTmpRx, &cfg.v_DirRecibos, &cfg.v_DirMsgRx, &pastaRx})
    if (!f_VerificaPasta(false, config.f_ExpandeMacros(*pasta), interacao))
      return wireCode(ErrorCode::InvalidReceptionFolder);

  auto arquivo = std::make_unique<t_RegArqReceber>();
  arquivo->v_IsnArquivo = v_IsnArqRef;
  arquivo->v_UsuarioLogon = logon.v_Usuario;
  arquivo->v_InfoTxRx = logon.v_InfoTxRx;
  arquivo->v_TipoArqDownload = t_TipoArqDownload::tadNormal;
  const auto pedido = std::make_unique<TransactionRequest>(v_Cliente.SockSincrono(),
                                                           TransactionCode::Recepcao);
  pedido->v_BotaoCancelar = v_BotaoCancelar;
  pedido->v_DirPadraoRx = pastaRx;
  setPayload(pedido->v_RegTx, c_TipoRegPedido, *arquivo);

  // The caller's rule stands in for the configured one during this call.
  const std::uint8_t regraConfigurada = cfg.v_TrataArqRxExistente;
  cfg.v_TrataArqRxExistente = v_TrExiste;
  // The destructor puts the configured rule back on every return, including the error and
  // exception paths.
  struct Restaura {
    T_RegCfgCliente& cfg;
    std::uint8_t regra;
    ~Restaura() { cfg.v_TrataArqRxExistente = regra; }
  } restaura{cfg, regraConfigurada};

  try {
    // Any rule other than keeping the previous file is sent as suppress.
    pedido->v_TrataArqRxExistente = v_TrExiste == rxe_MantemAnterior ? rxe_MantemAnterior : rxe_Suprime;
    v_Cliente.p_ExecutaTransacaoCompletaEx(*pedido);
    if (pedido->v_RegRx.v_TipoReg == c_TipoRegErro) {
      const T_RegErro erro = payloadAs<T_RegErro>(pedido->v_RegRx);
      logs.p_LogErros(erro.v_Descricao);
      return erro.v_CodErro;
    }
    // The procedure may have moved the reception to the sender's folder; the
    // name it hands back may carry that folder.
    const std::string pasta = f_ComSeparador(config.f_ExpandeMacros(pedido->v_DirPadraoRx));
    const std::string novoNome = fs::path(pedido->v_NovoNome).filename().string();
    v_CaminhoRx = pasta + novoNome;
    // When no reception proceeded, 0 is returned with the path filled in and no size check.
    if (!v_Cliente.lastTransfer.v_ProcedeuRecepcao) return 0;

    const t_RegRespReceber respRx = payloadAs<t_RegRespReceber>(pedido->v_RegRx);
    // A composite or folder package arrives as its entries, each checked as
    // it was unpacked: no one file can have the package's total size.
    if (respRx.v_TipoCompac == t_TipoPacote::tpPacoteComposto || respRx.v_TipoCompac == t_TipoPacote::tpPacotePasta)
      return wireCode(ErrorCode::Success);
    // The announced size joins the two words: a high word of 1 and a low word of 0x40000000 give 5
    // GiB.
    const std::int64_t esperado = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(respRx.v_HighTamArquivo) << 32) | respRx.v_LowTamArquivo);
    // The file as it landed, under its final name and in whatever folder it
    // went to; a file of the wrong size goes to "ErroNoTamanho" beside it.
    const t_ConferenciaTamanho conf = f_ConfereTamanhoRecebido(v_CaminhoRx, esperado, nowDateTime());
    if (conf.ok) return wireCode(ErrorCode::Success);
    // Every message from the check is both shown and logged before ReceivedSize is returned.
    for (const std::string& texto : conf.textos) {
      reporter.p_Mostra(texto);
      logs.p_LogErros(texto);
    }
    return wireCode(ErrorCode::ReceivedSize);
  } catch (const std::exception& e) {
    reporter.p_Mostra(std::string("f_recebeArquivoIndividual:") + e.what());
    logs.p_LogErros(std::string("f_recebeArquivoIndividual:") + e.what());
    return wireCode(ErrorCode::SystemProblem);
  }
}

}  // namespace velmar
