/*
 * Runs the outbox's batch upload of marked rows. p_TransmitirArquivos refuses while a batch or
 * another controller command runs, lets the host add rows, then runs a Batch as one controller
 * command. Batch::executa loads the validation plug-in or pre-compacts rows, requires a permitted
 * logon, fills in missing addressees and subjects, and then passes each marked row through
 * arquivo, which uploads with envia and records the result. The model's cells carry state between
 * these steps and between batches, including work path, checksums, cipher key and state.
 * OutboxBatchResult collects counts and flags for the closing summary.
 */
#include "mailboxes/outbox_transmission.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "common/date_text.h"
#include "common/date_time.h"
#include "common/file_routines.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/after_send_action.h"
#include "mailboxes/file_link.h"
#include "mailboxes/file_partition.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outbox_model.h"
#include "mailboxes/outgoing_history.h"
#include "mailboxes/protocol_data_name.h"
#include "mailboxes/single_file_transfer.h"
#include "mailboxes/upload_validation.h"
#include "mailboxes/wait_notice.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/logon_dialog.h"
#include "session/session_controller.h"
#include "session/transaction_request.h"
#include "session/transfer_services.h"
#include "transfer/work_file.h"
#include "transport/socket_component.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"
#include "wire/transfer_records.h"

namespace velmar {

namespace {

using C = OutboxColumn;

// Cuts the text to at most `max` bytes and leaves shorter text as it is. For example, "ABCDEF"
// with 4 gives "ABCD".
std::string f_Ate(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// Uppercases ASCII letters only. Other bytes, including those of accented letters, pass through
// unchanged, so comparisons built on it ignore case only for a–z.
std::string f_Maiusculas(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// A 32-bit number of a column, written signed or unsigned.
std::int32_t f_Numero32(const std::string& text) {
  // Any failure gives 0: an empty or non-numeric text makes stoll throw, trailing characters leave
  // `fim` short of the end, and values outside both ranges are refused.
  try {
    std::size_t fim = 0;
    const long long valor = std::stoll(text, &fim);
    // Accepting INT32_MIN through UINT32_MAX lets a column hold either the signed or the unsigned
    // spelling of the same 32 bits.
    if (fim != text.size() || valor < INT32_MIN || valor > static_cast<long long>(UINT32_MAX)) return 0;
    // Going through uint32_t wraps values above INT32_MAX to negatives. For example, "3000000000"
    // becomes -1294967296, and "4294967295" and "-1" both give -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(valor));
  } catch (const std::exception&) {
    return 0;
  }
}

// The operator's cancel: of a transfer (4) or of an exchange waiting for
// its answer.
bool f_Cancelado(int codigo) {
  // Either code counts as the operator's cancel. arquivo uses it to end the batch, and resumo uses
  // it to choose the cancelled summary.
  return codigo == wireCode(ErrorCode::Cancelled) || codigo == wireCode(ErrorCode::Aborted);
}

// Only "SIM" in any ASCII case is true; empty or any other text is false.
bool f_Sim(const std::string& text) { return f_Maiusculas(text) == "SIM"; }

// "dd/mm/yyyy hh:mm:ss" of a packed date, as column 4 shows it.
std::string f_TextoData(std::uint32_t dos) {
  // An undecodable packed date leaves the date column empty instead of failing the row.
  const std::optional<CivilTime> t = decodeDosDateTime(dos);
  if (!t) return {};
  return dataTexto(*t, 0) + " " + horaTexto(*t, 1);
}

// The current local time, handed to the after-send action of the source file.
CivilTime f_Agora() { return localCivilTime(std::time(nullptr)); }

}  // namespace

// ---- The headless host ----

HeadlessOutboxHost::HeadlessOutboxHost(SessionController& controller, TBotaoCancelar* cancel)
    : v_Controller(controller), v_Cancel(cancel) {}

// There is no reference field without a window, so nothing is added.
void HeadlessOutboxHost::addReferenceBeforeSending(bool) {}
std::string HeadlessOutboxHost::defaultAddressees() {
  // Taken from the current logon answer, so its value depends on the session state when the batch
  // reads it.
  return v_Controller.engine().session.v_RegRespLogon.v_UserDestPadrao;
}
std::string HeadlessOutboxHost::defaultSubject() { return v_Controller.config().v_RegCfgCliente.v_AssuntoPadrao; }
void HeadlessOutboxHost::setTransmitting(bool) {}
// Keeps only the latest text, readable through status().
void HeadlessOutboxHost::showStatus(const std::string& text) { v_Status = text; }
void HeadlessOutboxHost::focusRow(std::size_t) {}
// With no editor, a row lacking subject or addressee stays unfilled and fails in arquivo.
bool HeadlessOutboxHost::editProperties(std::size_t) { return false; }
void HeadlessOutboxHost::showLogonDialog() {
  TDialogoLogon dialogo(v_Controller.engine());
  // The automatic logon is tried only when the dialog opens. Either way, Batch::logon then checks
  // v_Logado itself.
  if (dialogo.f_Abre(true)) dialogo.f_LogonAutomatico(v_Cancel);
}
ProtocolActivation HeadlessOutboxHost::activateProtocol(std::size_t, const std::string&) {
  // No protocol form without a window: a row that needs one is not activated.
  return {};
}
void HeadlessOutboxHost::printProtocol(const std::string&) {}
// Returns a null notice, so the wait scopes in prepara and arquivo receive null.
WaitNotice* HeadlessOutboxHost::waitNotice() { return nullptr; }
TBotaoCancelar* HeadlessOutboxHost::cancelControl() { return v_Cancel; }
void HeadlessOutboxHost::showReceipts(int) {}
void HeadlessOutboxHost::queryInboxNow() {}

// ---- The batch ----

struct OutboxTransmission::Batch {
  // Row goes on to the next marked row; Stop ends the walk.
  enum class Next { Row, Stop };

  // Every reference is bound for one batch only; the Batch lives inside the controller command in
  // p_TransmitirArquivos.
  OutboxTransmission& o;
  TfrCliente& c;
  ConfiguracaoCliente& config;
  const T_RegCfgCliente& cfg;
  T_Script& script;
  const EventLogs& logs;
  OutboxModel& model;
  OutboxTransmissionHost& host;
  OutboxBatchResult& r;
  // Loaded in prepara when configured. It is released after the walk or in the exception handler
  // of p_TransmitirArquivos.
  TValidacaoUpload plugin;
  // Decremented before each marked row is handled, so it is 0 while the last one runs.
  std::size_t restantes = 0;  // marked rows still to come

  Batch(OutboxTransmission& owner, TfrCliente& engine, OutboxBatchResult& result)
      : o(owner),
        c(engine),
        config(engine.config()),
        cfg(engine.config().v_RegCfgCliente),
        script(engine.script()),
        logs(engine.logs()),
        model(owner.v_Model),
        host(owner.v_Host),
        r(result) {}

  // True when the user may be asked; falha, continua and the dialogs depend on it.
  bool interagir() const { return script.Interagir(); }
  // Returns a copy, so later edits of the row do not change it.
  std::string cell(std::size_t row, C column) const { return model.row(row)[column]; }
  void set(std::size_t row, C column, std::string text) { model.setCell(row, column, std::move(text)); }

  // A failed row: its state, the error log's line, and the message (shown
  // when the user may be asked, recorded when a script runs).
  void falha(std::size_t row, const std::string& situacao, const std::string& linhaLog,
             const std::string& mensagem) {
    set(row, C::State, situacao);
    // Counts the row as failed but leaves lastErrorCode alone. Only upload errors set that code.
    r.error = true;
    ++r.v_QtdTxErro;
    logs.p_LogErros(linhaLog);
    host.showStatus(mensagem);
    // A running script takes the message as its error and no dialog is shown. Otherwise a dialog
    // appears only when interacting.
    if (script.v_Ativo)
      script.p_MarcaErro(mensagem, c.v_Erro.v_TipoErroScript);
    else if (interagir())
      p_Aviso(mensagem, true);
  }

  // After an error that lets the batch go on: the user may stop it.
  Next continua(const char* titulo) {
    // After the last marked row there is nothing to continue to, so no question is asked.
    if (restantes == 0) return Next::Stop;
    // Only an explicit "no" stops; non-interactive runs always go on.
    if (interagir() && !f_Pergunta("Continua no próximo arquivo selecionado?", titulo)) return Next::Stop;
    return Next::Row;
  }

  // Steps 3 and 4 of the batch: the plug-in, or the pre-compaction. False
  // ends the transmission.
  bool prepara() {
    // The plug-in and the pre-compaction exclude each other: with the plug-in active, no row is
    // compacted here.
    if (cfg.v_AtivaValUpload) {
      const std::string erro = plugin.f_Carrega(cfg.v_NomeDllValUpload, cfg.v_NomeFuncaoValUpload);
      // A non-empty error text means the load failed, and the whole transmission ends before
      // logon.
      if (!erro.empty()) {
        r.error = true;
        o.p_MostraMensagem(erro);
        return false;
      }
      return true;
    }
    // Compaction is needed only when it is configured or when the logon answer asks for a file
    // CRC-32.
    if (!cfg.v_CompactaAntes && !c.session.v_RegRespLogon.v_CheckCRC32Arquivo) return true;
    T_AmbienteTrabalho ambiente;
    ambiente.pastaTmpRx = config.f_ExpandeMacros(cfg.v_DirTmpRx);
    ambiente.v_MetodoCompact = cfg.v_MetodoCompact;
    ambiente.logErro = [this](const std::string& linha) { logs.p_LogErros(linha); };
    // Lets the transfer services keep working during a long compaction.
    ambiente.pump = [this] { c.transferServices().serviceLongWork(); };
    for (std::size_t row = 0; row < model.rowCount(); ++row) {
      if (!model.marks().marked(row)) continue;
      const OutboxRow& linha = model.row(row);
      // Partitioned rows are skipped here; their parts are checked later by f_GaranteParticao in
      // arquivo.
      if (f_Inteiro(linha[C::Continuations]) > 0) continue;
      // Non-legacy packages that already have a work file keep it. Legacy rows, and rows without a
      // work path, are compacted again on every batch.
      if (linha.packageType() != t_TipoPacote::tpLegado && !linha[C::WorkPath].empty()) continue;
      T_PreparoTrabalho preparo;
      // The columns' current values go in, and f_Compacta may change them in `preparo`; the
      // results are written back below.
      preparo.v_CheckSum = f_Numero32(linha[C::Checksum]);
      preparo.v_Crc32 = f_Numero32(linha[C::Crc32]);
      preparo.v_TipoCompac = linha.packageType();
      preparo.v_ChaveCripto = linha[C::CipherKey];
      const std::string caminho = linha.path();
      std::string trabalho;
      {
        // The notice closes when compaction returns or throws.
        WaitNoticeScope aviso(host.waitNotice(), "Compactando: " + linha[C::Name] + "...");
        trabalho = f_Compacta(caminho, preparo, ambiente);
      }
      // An empty work path means failure. It aborts the whole batch, and rows compacted earlier in
      // this loop keep their new columns.
      if (trabalho.empty()) {
        r.error = true;
        o.p_MostraMensagem("Erro: compactação/cifração do arquivo " + caminho + ": " + preparo.v_MsgErro);
        return false;
      }
      set(row, C::WorkPath, trabalho);
      set(row, C::PackageType, std::to_string(static_cast<int>(preparo.v_TipoCompac)));
      set(row, C::CipherKey, preparo.v_ChaveCripto);
      set(row, C::Checksum, std::to_string(preparo.v_CheckSum));
      set(row, C::Crc32, std::to_string(preparo.v_Crc32));
    }
    return true;
  }

  // Step 5: a logged-on session that may send.
  bool logon() {
    // The dialog is offered at most once, and the second check decides.
    if (!c.session.v_Logado) host.showLogonDialog();
    if (!c.session.v_Logado) {
      r.error = true;
      // The message is shown only while the socket is connected. Either way, the batch ends with
      // r.error set.
      if (c.SockSincrono().Connected()) o.p_MostraMensagem("É necessário identificar-se para enviar arquivos");
      return false;
    }
    // A logon answer that blocks file transmission fails the batch before any row is touched.
    if (c.session.v_RegRespLogon.v_BloqTransmiteArquivos) {
      r.error = true;
      o.p_MostraMensagem(errorText(ErrorCode::NoPermissionForFunction));
      return false;
    }
    return true;
  }

  // Step 6: rows lacking addressees or subject get the input bar's.
  void completaDestinoAssunto() {
    // The defaults are read once and applied to every row, marked or not.
    const std::string destinos = host.defaultAddressees();
    const std::string assunto = host.defaultSubject();
    for (std::size_t row = 0; row < model.rowCount(); ++row) {
      // Default addressees are stored uppercased; the subject is stored as given.
      if (cell(row, C::Addressees).empty()) set(row, C::Addressees, f_Maiusculas(destinos));
      if (cell(row, C::Subject).empty()) set(row, C::Subject, assunto);
    }
  }

  bool mensagemComposta(std::size_t row) const {
    // A row is a composed message when its folder equals the configured message folder, ignoring a
    // trailing separator and ASCII case. An empty configured folder never matches.
    const std::string pastaMsg = config.f_ExpandeMacros(cfg.v_DirMsgTx);
    return !pastaMsg.empty() &&
           f_Maiusculas(f_SemSeparador(cell(row, C::Folder))) == f_Maiusculas(f_SemSeparador(pastaMsg));
  }

  // The uploads of one row: the file itself, or its parts from the highest
  // down to 0. The answer of the last upload (an "E" record stops).
  void envia(std::size_t row, t_RegArqTransm& tx, const std::string& caminho, const std::string& dadosProtocolo,
             TransactionRequest& pedido) {
    // The part count gives parts 0 through `partes`. For example, 2 uploads parts 2, 1 and 0 in
    // that order. A count of 0 or less sends the file as a whole.
    const int partes = static_cast<int>(f_Inteiro(cell(row, C::Continuations)));
    pedido.v_BotaoCancelar = host.cancelControl();
    pedido.v_NomeDadosProtocolo = dadosProtocolo;
    if (partes <= 0) {
      pedido.v_NomeArqLocal = caminho;
      // A whole file travels under its work file name, which may be empty for rows without a work
      // file.
      pedido.v_NovoNome = cell(row, C::WorkPath);
      setPayload(pedido.v_RegTx, c_TipoRegPedido, tx);
      c.p_ExecutaTransacaoCompletaEx(pedido);
      return;
    }
    const std::string pasta = cell(row, C::PartitionFolder);
    // The key ties stored part numbers to context, user and addressee, so a resend under another
    // identity does not reuse them.
    const std::string chave = f_ChaveIsnParte(c.session.v_RegLogonEnvia.v_Contexto,
                                              c.session.v_RegRespLogon.v_Usuario, tx.v_Destinatario);
    const std::string nomeOriginal = tx.v_NomeArquivo;
    // Each part carries the number of the part sent before it. The highest part carries 0, and
    // part 0 ends up pointing at part 1.
    tx.v_IsnProx = 0;
    bool enviou = false;
    for (int n = partes; n >= 0; --n) {
      // A part already stored is skipped and its stored number becomes the next link, which
      // resumes an interrupted chain. For example, with part 2 stored as 77, part 1 goes out with
      // v_IsnProx 77.
      if (const std::int32_t jaEnviada = f_LeIsnParte(pasta, n, chave); jaEnviada != 0) {
        tx.v_IsnProx = jaEnviada;
        continue;
      }
      const std::string parte = f_CaminhoParte(pasta, n);
      const std::int64_t tamanho = f_TamanhoArquivo(parte);
      // Part 0 keeps the original file name; higher parts go under their own part file names.
      tx.v_NomeArquivo = n > 0 ? f_NomeArquivo(parte) : nomeOriginal;
      // An unreadable part, which has a negative size, is sent with size 0.
      p_PoeTamanho(tx, std::max<std::int64_t>(tamanho, 0));
      tx.v_IdContinuacao = n;
      // Each part is a file of its own: its work file, checksum and CRC-32
      // are its own.
      tx.v_CheckSum = 0;
      tx.v_Crc32 = 0;
      tx.v_LowTamCompactado = tx.v_HighTamCompactado = 0;
      pedido.v_NomeArqLocal = parte;
      pedido.v_NovoNome.clear();
      // Clearing the previous part's answer makes the error check below read only this part's
      // answer.
      pedido.v_RegRx = {};
      setPayload(pedido.v_RegTx, c_TipoRegPedido, tx);
      c.p_ExecutaTransacaoCompletaEx(pedido);
      enviou = true;
      // An error answer stops the parts and stays in `pedido` for arquivo. Parts stored so far
      // keep their records for the next batch.
      if (pedido.v_RegRx.v_TipoReg == c_TipoRegErro) return;
      const std::int32_t isn = payloadAs<t_RegRespTransm>(pedido.v_RegRx).v_IsnArquivo;
      tx.v_IsnProx = isn;
      // A failed write is only logged; the part has been sent, but a later batch will not find its
      // number.
      if (!p_GravaIsnParte(pasta, n, chave, isn))
        logs.p_LogErros("Não conseguiu gravar " + f_InfoParticao(pasta) + " após enviar parte " + std::to_string(n));
    }
    // Every part was already stored: the chain's head is the answer.
    if (!enviou) {
      // When every part was already stored, a final answer is built from the chain's head and the
      // current time, so arquivo treats the row as sent.
      t_RegRespTransm resposta;
      resposta.v_IsnArquivo = tx.v_IsnProx;
      resposta.v_DataEntrada = nowDateTime();
      setPayload(pedido.v_RegRx, c_TipoRegFinal, resposta);
    }
  }

  // The per-file steps of one marked row.
  Next arquivo(std::size_t row) {
    // Every check and record below reads this logon answer.
    const T_RespLogonOk& logon = c.session.v_RegRespLogon;
    // 1-2. The name the request carries.
    std::string caminho = model.row(row).path();
    std::string nomeRequisicao = f_NomeParaRequisicao(caminho);
    // An empty request name means the path does not fit a request, and the batch stops.
    if (nomeRequisicao.empty()) {
      falha(row, "Erro nome arquivo", "Erro: nome de arquivo longo demais: " + caminho,
            "Erro: nome de arquivo longo demais: " + caminho);
      return Next::Stop;
    }
    // Contexts that convert long names refuse files whose short name cannot be obtained.
    if (logon.v_ConverterNomesLongos && f_NomeLongo(caminho)) {
      falha(row, "Erro nome arquivo", "Erro: nome longo não permitido no contexto: " + caminho,
            "Erro: não foi possível obter o nome curto deste arquivo (" + caminho +
                "). Neste Contexto não é permitido o envio de arquivos com nomes longos. ");
      return Next::Stop;
    }
    // 3-4. The work name, its size and date.
    const t_TipoPacote tipo = model.row(row).packageType();
    // Composite and folder packages take size and date from their work file when one exists; other
    // types use the source path.
    const bool pacote = tipo == t_TipoPacote::tpPacoteComposto || tipo == t_TipoPacote::tpPacotePasta;
    auto nomeTrabalho = [&] {
      const std::string trabalho = cell(row, C::WorkPath);
      return pacote && !trabalho.empty() ? trabalho : caminho;
    };
    std::int64_t tamanho = 0;
    std::uint32_t data = 0;
    // Fills `tamanho` and `data`. Failure stops the batch.
    if (!f_PegaTamDataArq(nomeTrabalho(), tipo, cell(row, C::CipherKey), tamanho, data)) {
      falha(row, "Arquivo não acessível", "Erro: arquivo não acessível: " + nomeTrabalho(),
            "Erro: arquivo não acessível(" + nomeTrabalho() + ").");
      return Next::Stop;
    }
    set(row, C::FileDate, f_TextoData(data));
    set(row, C::Size, std::to_string(tamanho));
    // The parts of a partitioned file must still be what was split: a
    // missing or changed partition folder is split again.
    if (f_Inteiro(cell(row, C::Continuations)) > 0) {
      // A limit of 0 or less means no limit.
      const std::int64_t limite = logon.v_LimiteTamArqFragmentar > 0 ? logon.v_LimiteTamArqFragmentar : INT64_MAX;
      // Re-splits a missing or changed partition folder. A non-zero code fails the row and stops.
      if (const int codigo = f_GaranteParticao(model, row, limite, f_PastaParticoes(config)); codigo != 0) {
        falha(row, "Arquivo não acessível", "Erro: arquivo não acessível: " + caminho,
              std::to_string(codigo) + " - Não foi possível particionar o arquivo " + cell(row, C::Name));
        return Next::Stop;
      }
    }

    // 5. Subject and first addressee.
    auto destinos = [&] { return f_SeparaDestinos(cell(row, C::Addressees)); };
    auto preenchido = [&] { return !cell(row, C::Subject).empty() && !destinos().empty(); };
    // An unfilled row is focused, the editor opens only when interacting, and the row is checked
    // again.
    if (!preenchido()) {
      host.focusRow(row);
      if (interagir()) host.editProperties(row);
    }
    // A missing subject or addressee fails only this row; continua decides whether the batch goes
    // on.
    if (!preenchido()) {
      falha(row, "*Erro preenchimento*",
            "Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, " + caminho,
            "Erro: Faltou informar o Destinatário e/ou Descrição para este arquivo");
      return continua("Houve erro");
    }

    // 6. The validation plug-in.
    if (plugin.f_Carregada()) {
      t_DadosValidacao dados;
      dados.v_Contexto = c.session.v_RegLogonEnvia.v_Contexto;
      dados.v_Origem = logon.v_Usuario;
      dados.v_Operador = logon.v_LoginAlternativo;
      dados.v_Destinatario = cell(row, C::Addressees);
      dados.v_NomePathArquivoOrigem = caminho;
      dados.v_Descricao = cell(row, C::Subject);
      dados.v_DirDnload = cell(row, C::SuggestedFolder);
      dados.v_NomePathArquivoTrabalho = cell(row, C::WorkPath);
      std::int32_t resultado = 0;
      {
        WaitNoticeScope aviso(host.waitNotice(), "Validando " + cell(row, C::Name) + "...");
        resultado = plugin.f_Valida(dados);
      }
      // A non-zero result fails the row without falha, so there is no separate log line and no
      // State text from falha. The batch may still continue.
      if (resultado != 0) {
        set(row, C::State, "Erro validação");
        r.error = true;
        ++r.v_QtdTxErro;
        o.p_MostraMensagem(std::to_string(resultado) + " - Erro na validação do arquivo " + cell(row, C::Name));
        return continua("Houve erro na transmissão corrente");
      }
      // The plug-in may replace the source path; the returned path is cut to c_MaxNomeArquivo.
      caminho = f_Ate(dados.v_NomePathArquivoOrigem, c_MaxNomeArquivo);
      // Only legacy rows re-read size and date from the new source. A negative result, meaning
      // unreadable, keeps the earlier values.
      if (tipo == t_TipoPacote::tpLegado) {
        const std::int64_t t = f_TamanhoArquivo(caminho);
        const std::int64_t d = f_DataArquivo(caminho);
        if (t >= 0) tamanho = t;
        if (d >= 0) data = static_cast<std::uint32_t>(d);
      }
      set(row, C::Folder, f_PastaArquivo(caminho));
      set(row, C::Name, f_NomeArquivo(caminho));
      set(row, C::WorkPath, dados.v_NomePathArquivoTrabalho);
      set(row, C::Subject, dados.v_Descricao);
      set(row, C::SuggestedFolder, dados.v_DirDnload);
      set(row, C::FileDate, f_TextoData(data));
      set(row, C::Size, std::to_string(tamanho));
      set(row, C::Checksum, "");
      // The path is rebuilt from the updated Folder and Name columns, and the request name is
      // derived again from it.
      caminho = model.row(row).path();
      nomeRequisicao = f_NomeParaRequisicao(caminho);
      if (nomeRequisicao.empty()) {
        falha(row, "Erro nome arquivo", "Erro: nome de arquivo longo demais: " + caminho,
              "Erro: nome de arquivo longo demais: " + caminho);
        return Next::Stop;
      }
    }
    // Only the first addressee, cut to 25 bytes, goes in the request. p_LinkDemaisDestinos links
    // the rest after the upload. The subject is cut to 200 bytes.
    const std::string destino = f_Ate(destinos().front(), 25);
    const std::string assunto = f_Ate(cell(row, C::Subject), 200);

    // 7. Protocol data.
    bool temProtocolo = false;
    std::string dadosProtocolo;
    // Protocol data applies only when the logon answer has protocols and the row is not a composed
    // message.
    if (logon.v_TemProtocolo && !mensagemComposta(row)) {
      dadosProtocolo = f_NomeDadosProtocolo(config, caminho, c.session.v_RegLogonEnvia.v_Contexto,
                                            logon.v_Usuario, cell(row, C::Addressees));
      temProtocolo = true;
      // A row already marked as checked reuses its existing data file without the form.
      if (!f_Sim(cell(row, C::ProtocolChecked))) {
        p_DescartaDadosProtocoloAnteriores(config, dadosProtocolo, false);
        const ProtocolActivation ativacao = host.activateProtocol(row, dadosProtocolo);
        if (!ativacao.activated) {
          falha(row, "* Erro protocolo *", "Não ativou gabarito protocolo para " + caminho,
                "Erro: gabarito de protocolo de envio para o arquivo " + caminho + " não foi ativado.");
          return Next::Stop;
        }
        // An empty template name means the destination needs no protocol, and the file goes
        // without one.
        if (ativacao.templateName.empty()) {
          temProtocolo = false;
        } else if (!f_ArquivoExiste(dadosProtocolo) || !f_Sim(cell(row, C::ProtocolChecked))) {
          falha(row, "* Erro protocolo *", "Não definiu protocolo para " + caminho,
                "Erro: protocolo de envio para o arquivo " + caminho + " não foi preenchido.");
          return Next::Stop;
        }
      }
    }
    // Rows without protocol send an empty data file name.
    if (!temProtocolo) dadosProtocolo.clear();

    // 8. The request.
    auto arquivo = std::make_unique<t_RegArqTransm>();
    t_RegArqTransm& tx = *arquivo;
    p_PreencheRequisicaoTx(c, tx, nomeRequisicao, caminho, assunto, destino, cell(row, C::SuggestedFolder),
                           f_Sim(cell(row, C::Mandatory)));
    tx.v_TemProtocolo = temProtocolo;
    tx.v_TipoCompac = tipo;
    // The cipher type is 1 only for the mcPacoteCifrado method and 0 for every other method.
    tx.v_TipoCript = cfg.v_MetodoCompact == mcPacoteCifrado ? 1 : 0;
    tx.v_ChaveCriptoArq = cell(row, C::CipherKey);
    tx.v_CheckSum = f_Numero32(cell(row, C::Checksum));
    tx.v_CheckSumTotal = f_Numero32(cell(row, C::WholeChecksum));
    tx.v_Crc32 = f_Numero32(cell(row, C::Crc32));
    // A negative continuation count is sent as 0.
    tx.v_QtdContinuacoes = static_cast<std::int32_t>(std::max<std::int64_t>(f_Inteiro(cell(row, C::Continuations)), 0));
    tx.v_TamTotal = tamanho;
    tx.v_IsnProx = 0;
    tx.v_IdContinuacao = 0;
    tx.v_DataArquivo = data;
    // Writes `tamanho` into the record's size fields; envia overwrites them per part.
    p_PoeTamanho(tx, tamanho);

    // 9-10. Upload.
    auto pedido = std::make_unique<TransactionRequest>(c.SockSincrono(), TransactionCode::Transmissao);
    envia(row, tx, caminho, dadosProtocolo, *pedido);
    set(row, C::CipherKey, payloadAs<t_RegArqTransm>(pedido->v_RegTx).v_ChaveCriptoArq);
    if (pedido->v_RegRx.v_TipoReg == c_TipoRegErro) {
      // The connection-status hook is called only when it is set.
      if (c.hooks.v_P_AtualizaStatusConexao) c.hooks.v_P_AtualizaStatusConexao();
      const ErrorValue erro = f_ErroResposta(pedido->v_RegRx);
      // lastErrorCode is set only here, so resumo shows the cancelled summary only after an upload
      // cancel.
      r.lastErrorCode = erro.v_CodErro;
      set(row, C::State, erro.v_Descricao);
      r.error = true;
      ++r.v_QtdTxErro;
      c.reporter().p_TrataErroEx(erro, "Arquivo: " + cell(row, C::Name), true);
      logs.p_LogErros("Erro na transmissao do arquivo: " + caminho);
      // The operator's cancel ends the batch: what follows would be
      // cancelled too.
      if (f_Cancelado(erro.v_CodErro)) return Next::Stop;
      return continua("Houve erro na transmissão corrente");
    }

    // 11. Sent.
    const t_RegRespTransm resposta = payloadAs<t_RegRespTransm>(pedido->v_RegRx);
    set(row, C::State, c_EnviadoOk);
    // The row's partition folder is removed once the row no longer needs it.
    if (!cell(row, C::PartitionFolder).empty()) p_ApagaParticaoSemUso(model, cell(row, C::PartitionFolder), row);
    set(row, C::ProtocolNumber, "");
    set(row, C::Receipt, "Recibo" + std::to_string(resposta.v_ArqNumControle) + ".EMF");
    // Unmarking keeps the next batch from resending the row; failed rows stay marked.
    model.setMarked(row, false);
    ++r.v_QtdTxOk;
    // The other addressees are linked to the stored file through its number.
    p_LinkDemaisDestinos(c, resposta.v_IsnArquivo, caminho, data, static_cast<std::uint64_t>(tamanho),
                         cell(row, C::Addressees), host.cancelControl());
    // A sent composed message is made read-only.
    if (mensagemComposta(row)) p_ApenasLeitura(caminho);

    // 12. Transmission log; receipts.
    logs.p_LogTransmissao(transferLogLine(logon.v_Usuario, destino, resposta.v_DataEntrada, caminho));
    // Counted for showReceipts at the end of the batch.
    if (resposta.v_ReciboDeEntrega) ++r.receipts;

    // 13. The source file.
    const std::string falhaAcao =
        f_AcaoAposTransmitir(cfg.v_AcaoArqOrigemAposTx, caminho, config.f_ExpandeMacros(cfg.v_DirDestArqOrigem),
                             config.f_ExpandeMacros(cfg.v_DirTmpRx), f_Agora());
    // A non-empty text is the after-send action's failure. It is shown, but the row stays sent.
    if (!falhaAcao.empty()) o.p_MostraMensagem(falhaAcao);

    // 14. Outgoing history.
    if (o.v_History) {
      T_RegHistSaida hist;
      hist.v_Contexto = cfg.v_Contexto;
      hist.v_NomeArquivo = caminho;
      hist.v_Descricao = assunto;
      hist.v_Destinatario = destino;
      hist.v_TamArquivo = static_cast<std::uint64_t>(tamanho);
      hist.v_DataArquivo = data;
      // The history truncates the suggested folder to 40 bytes and the receipt to 30.
      hist.v_DirDnload = f_Ate(cell(row, C::SuggestedFolder), 40);
      hist.v_Origem = logon.v_Usuario;
      hist.v_DataEnvio = resposta.v_DataEntrada;
      hist.v_IsnArquivo = resposta.v_IsnArquivo;
      hist.v_Recibo = f_Ate(cell(row, C::Receipt), 30);
      hist.v_Operador = logon.v_LoginAlternativo;
      hist.v_TipoPacote = tipo;
      if (!o.v_History->f_GravaHistoricoSaida(hist))
        logs.p_LogErros("Erro grava historico saídas: " + caminho);
    }

    // 15. The protocol's print.
    if (interagir() && temProtocolo && cfg.v_ImprimirProtAposTx) host.printProtocol(dadosProtocolo);
    return Next::Row;
  }

  void resumo(bool v_MsgOffLine) {
    if (r.error) {
      // For example, 2 sent and 1 failed lists both counts; 0 sent gives "Nenhum arquivo enviado
      // com sucesso." instead.
      std::string texto = f_Cancelado(r.lastErrorCode)
                              ? "* Envio de arquivos cancelado pelo operador *"
                              : "* Houve erro no envio de arquivos *";
      texto += "\n";
      if (r.v_QtdTxOk > 0)
        texto += " >> Quantidade de arquivos enviados com sucesso: " + std::to_string(r.v_QtdTxOk) +
                 "\n >> Quantidade de arquivos em que houve erro: " + std::to_string(r.v_QtdTxErro);
      else
        texto += "Nenhum arquivo enviado com sucesso.";
      r.summary = texto;
      o.p_MostraMensagem(texto);
    } else if (!v_MsgOffLine) {
      r.summary = r.v_QtdTxOk == 0 ? "Nenhum arquivo foi enviado" : "Transmissão executada com sucesso";
      host.showStatus(r.summary);
      // The dialog appears only outside scripts and when interacting; the status panel always gets
      // the text.
      if (!script.v_Ativo && interagir()) p_Aviso(r.summary);
    }
  }

  void executa(bool v_MsgOffLine) {
    // A failure here ends the batch before the walk: `started` stays false, and no summary or
    // receipts follow.
    if (!prepara() || !logon()) return;
    completaDestinoAssunto();
    r.started = true;
    // Counts the marks once before the walk; rows unmarked during the walk do not change it.
    restantes = model.marks().v_QtdMarcados();
    for (std::size_t row = 0; row < model.rowCount(); ++row) {
      if (!model.marks().marked(row)) continue;
      // Decrementing before the row means a failure on the last marked row ends without the
      // continue question.
      if (restantes > 0) --restantes;
      const Next next = arquivo(row);
      // Refreshed after every row, including the one that stops the batch.
      host.showStatus(model.marks().statusText());
      if (next == Next::Stop) break;
    }
    // The release comes after the walk, whether it ended early or not.
    plugin.p_Libera();
    // Sent rows are collected first and removed together, after the walk has finished with the row
    // indices.
    if (cfg.v_LimpaCaixaSaida) {
      std::vector<std::size_t> enviados;
      for (std::size_t row = 0; row < model.rowCount(); ++row)
        if (cell(row, C::State) == c_EnviadoOk) enviados.push_back(row);
      model.removeRows(enviados);
    }
    resumo(v_MsgOffLine);
    // The receipts view opens only when interacting and configured to show all.
    if (r.receipts > 0 && interagir() && cfg.v_VisualizarRecibos == vrVisualizarTodos) host.showReceipts(r.receipts);
    // The inbox is queried when configured, whether or not rows failed.
    if (cfg.v_ConsultarAposEnviar) host.queryInboxNow();
  }
};

// The controller, model and host are held by reference and must outlive this object.
OutboxTransmission::OutboxTransmission(SessionController& controller, OutboxModel& model,
                                       OutboxTransmissionHost& host)
    : v_Controller(controller), v_Model(model), v_Host(host) {}

OutboxTransmission::~OutboxTransmission() = default;

// Every message goes to the status panel and the error log, then to the script's error or to a
// dialog when interacting.
void OutboxTransmission::p_MostraMensagem(const std::string& text) {
  v_Host.showStatus(text);
  v_Controller.logs().p_LogErros(text);
  T_Script& script = v_Controller.script();
  if (script.v_Ativo)
    script.p_MarcaErro(text, v_Controller.engine().v_Erro.v_TipoErroScript);
  else if (script.Interagir())
    p_Aviso(text, true);
}

OutboxBatchResult OutboxTransmission::p_TransmitirArquivos(bool v_MsgOffLine) {
  OutboxBatchResult r;
  // 1. Only a beep while anything runs.
  if (v_Running || v_Controller.busy()) {
    // An empty command, run only to produce the controller's response to a refused command;
    // nothing is transmitted.
    v_Controller.run("Enviar", [](TfrCliente&) {});
    r.refused = true;
    return r;
  }
  // 2. The reference field's files.
  v_Host.addReferenceBeforeSending(v_Model.marks().v_QtdMarcados() > 0);
  // With nothing marked, the result is empty: not refused, no error, no summary.
  if (v_Model.marks().v_QtdMarcados() == 0) return r;

  // run returns false when the controller did not run the command, and the result then reports it
  // as refused.
  const bool ran = v_Controller.run("Enviar", [&](TfrCliente& engine) {
    // 3. Everything the batch changes is undone on every exit.
    struct Estado {
      OutboxTransmission& o;
      explicit Estado(OutboxTransmission& owner) : o(owner) {
        o.v_Running = true;
        o.v_Host.setTransmitting(true);
      }
      // Runs on every exit of the command, including after a caught exception.
      ~Estado() {
        o.v_Host.setTransmitting(false);
        o.v_Running = false;
      }
    } estado(*this);
    Batch batch(*this, engine, r);
    // A std::exception releases the plug-in and is reported with this function's name. The summary
    // is then skipped, and exceptions of other types are not caught here.
    try {
      batch.executa(v_MsgOffLine);
    } catch (const std::exception& e) {
      batch.plugin.p_Libera();
      r.error = true;
      p_MostraMensagem(std::string("p_TransmitirArquivos:") + e.what());
    }
  });
  // `r` keeps whatever the batch filled in before the command ended.
  if (!ran) r.refused = true;
  return r;
}

}  // namespace velmar
