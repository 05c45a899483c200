/*
 * Runs the inbox query without a window and loads the answer into an InboxModel.
 * p_InicializaFormRx sets the filters and purge values, and p_AplicaFiltrosScript sets them for a
 * script. p_ConsultaArq then gates the query on the busy check, the interval check and the role
 * confirmation. runQuery builds the request, streams each answer page into a private work file, or
 * into memory when that file cannot be made, and reads everything back. It hands the rows to the
 * model with the configured initial sort. Every text of the query is recorded in v_Mensagens with
 * whether it was shown, and the error is kept in v_UltimoErro. What a window would do goes through
 * InboxListingHost.
 */
#include "mailboxes/inbox_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <variant>
#include <array>
#include <cmath>
#include <span>

#include <QString>

#include "common/message_box.h"
#include "common/path_names.h"
#include "common/private_files.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/inbox_query.h"
#include "mailboxes/role_confirmation.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// Fixed wire size of one entry; the work file is a plain sequence of records of this size, with no
// header.
constexpr std::size_t kRecord = WireLayout<T_RegItemListaArquivos>::size;
// Highest column the configured initial sort may name.
constexpr std::int8_t kUltimaColunaClassificavel = 21;

// The query's work file: created by mkstemps (mode 0600, a name no one else
// holds) in the queries folder; only this file is ever deleted.
class WorkFile {
 public:
  ~WorkFile() { discard(); }
  // Creates the file in `folder`; the text of the failure otherwise.
  std::optional<std::string> create(const std::string& folder) {
    // A failure returns the message text; runQuery then keeps the pages in memory instead.
    if (createPrivateFolder(localPath(folder)) != 0) return std::string(c_MsgErroPastaConsultas);
    // mkstemps replaces the six X's in place and keeps the 4-character ".$$$" suffix, hence the 4
    // passed below.
    std::string name = (localPath(f_ComSeparador(folder)) / "XXXXXX.$$$").string();
    v_Fd = ::mkstemps(name.data(), 4);
    if (v_Fd < 0) return std::string(c_MsgErroArquivoConsultas);
    v_Path = name;
    return std::nullopt;
  }
  bool open() const { return v_Fd >= 0; }
  // 0, or the errno of the failed write.
  int append(std::span<const T_RegItemListaArquivos> entries) {
    std::string bytes;
    bytes.reserve(entries.size() * kRecord);
    for (const T_RegItemListaArquivos& e : entries) {
      const std::size_t at = bytes.size();
      bytes.resize(at + kRecord);
      encodeRecord(e, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()) + at, kRecord));
    }
    std::size_t done = 0;
    // Partial writes continue from `done`, EINTR retries, and a write of zero bytes is reported as
    // EIO so the loop cannot spin.
    while (done < bytes.size()) {
      const ssize_t n = ::write(v_Fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  // The entries written, or the errno of the failed read.
  std::variant<std::vector<T_RegItemListaArquivos>, int> readAll() {
    // The descriptor was left at the end by append, so reading must rewind first.
    if (::lseek(v_Fd, 0, SEEK_SET) < 0) return errno;
    std::vector<T_RegItemListaArquivos> entries;
    std::array<std::uint8_t, kRecord> record{};
    std::size_t filled = 0;
    for (;;) {
      // A short read leaves a partial record in `record`, and the next read completes it.
      const ssize_t n = ::read(v_Fd, record.data() + filled, kRecord - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      // End of file in the middle of a record is reported as EIO rather than returning the whole
      // records read so far.
      if (n == 0) return filled == 0 ? std::variant<std::vector<T_RegItemListaArquivos>, int>(std::move(entries))
                                     : std::variant<std::vector<T_RegItemListaArquivos>, int>(EIO);
      filled += static_cast<std::size_t>(n);
      if (filled == kRecord) {
        decodeRecord(std::span<const std::uint8_t>(record.data(), kRecord), entries.emplace_back());
        filled = 0;
      }
    }
  }
  // The close and unlink run at most once, so discard can be called early and again by the
  // destructor; every return path of runQuery therefore removes the file.
  void discard() {
    if (v_Fd >= 0) ::close(v_Fd);
    v_Fd = -1;
    if (!v_Path.empty()) ::unlink(v_Path.c_str());
    v_Path.clear();
  }
  const std::string& path() const { return v_Path; }

 private:
  int v_Fd = -1;
  std::string v_Path;
};

std::string ioText(const char* prefix, int code) { return prefix + std::to_string(code); }

}  // namespace

std::string f_CaptionConsulta(const std::string& user) { return "Arquivos disponíveis para '" + user + "'"; }

std::string f_TextoContagem(std::size_t n) { return std::to_string(n) + " arquivos..."; }

std::vector<std::pair<std::size_t, bool>> f_ClassificacaoInicial(const T_RegCfgCliente& cfg) {
  std::vector<std::pair<std::size_t, bool>> levels;
  // Levels run from index 2 down to 0 so that, with stable sorts, index 0 ends as the main key.
  // Example: columns {3, -1, 7} give levels (7, …), then (3, …).
  for (int i = 2; i >= 0; --i) {
    const std::int8_t column = cfg.v_ColunaClassificar[static_cast<std::size_t>(i)];
    // Valid columns are 0 through 21; -1 or anything past 21 drops that level.
    if (column < 0 || column > kUltimaColunaClassificavel) continue;
    levels.emplace_back(static_cast<std::size_t>(column), cfg.v_OrdemClassificar[static_cast<std::size_t>(i)] != 0);
  }
  return levels;
}

std::vector<std::size_t> f_OrdemInicial(const InboxModel& model, const T_RegCfgCliente& cfg) {
  // Starts from the identity order 0..n-1, which each level then re-sorts.
  std::vector<std::size_t> order(model.rowCount());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for (const auto& [column, descending] : f_ClassificacaoInicial(cfg)) model.sortRows(order, column, descending);
  return order;
}

InboxListing::InboxListing(SessionController& controller, InboxModel& model, InboxListingHost& host)
    : v_Controller(controller), v_Model(model), v_Host(host) {}

std::string InboxListing::loggedOnUser() const {
  return v_Controller.engine().session.v_RegRespLogon.v_Usuario;
}

// Every text is recorded; only those with `show` reach the user through p_Aviso.
void InboxListing::say(const std::string& text, bool show) {
  v_Mensagens.push_back({text, show});
  if (show) p_Aviso(text);
}

void InboxListing::p_InicializaFormRx() {
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const TDateTime now = nowDateTime();
  v_Filtros = f_FiltrosIniciais(cfg, v_Controller.engine().session.v_RegRespLogon,
                                f_ComSeparador(v_Controller.config().f_ExpandeMacros(cfg.v_DirPadraoRx)), now);
  v_Expurgo = f_ValoresExpurgoIniciais(now);
  const T_Script& script = v_Controller.script();
  // An empty query counts as an error only while a script is active and its inbox section asks for
  // it.
  v_ErroConsultaVazia = script.v_Ativo && script.CaixaEntrada().v_ErroConsultaVazia;
  v_QtdArquivos = 0;
  v_UltimoTipoConsArqs = 0;
  v_Model.clear();
  v_Host.setCaption(c_CaptionInbox);
  v_Host.showStatus("");
}

QueryOutcome InboxListing::p_ConsultaArq() {
  // The busy check comes before any dialog, so a refused query leaves the filters, rows and
  // messages untouched.
  if (v_Controller.busy()) {
    v_Host.beep();
    return QueryOutcome::Refused;
  }
  if (const auto interval = f_VerificaIntervalo(v_Filtros)) {
    p_Aviso(*interval);
    v_Host.focusEndDate();
    return QueryOutcome::Cancelled;
  }
  const T_Script& script = v_Controller.script();
  if (!f_ConfirmaPapel(RoleOperation::Query, v_Filtros.v_UsuarioLogon, loggedOnUser(), script.Interagir(),
                       [this] { v_Host.showRoleTab(); }))
    return QueryOutcome::Cancelled;

  // From here on the previous query's rows, count and messages are dropped, even if this query
  // then fails.
  v_Mensagens.clear();
  v_UltimoErro.reset();
  v_Recebendo = true;
  v_Host.setQuerying(true);
  v_Model.clear();
  v_QtdArquivos = 0;
  v_Host.showStatus("");
  QueryOutcome outcome = QueryOutcome::Failed;
  // Any exception is logged and recorded, and the outcome stays Failed; the cleanup below still
  // runs, so the host never stays in querying mode.
  try {
    outcome = runQuery();
    // Failed and empty queries also set v_JahAbriu, so later errors are shown to the user.
    if (outcome != QueryOutcome::Refused) v_JahAbriu = true;
  } catch (const std::exception& e) {
    const std::string text = std::string("Erro na consulta (") + e.what() + ")";
    v_Controller.logs().p_LogErros(text);
    say(text, script.Interagir());
  }
  v_Host.showWaitPanel(false);
  v_Recebendo = false;
  v_Host.setQuerying(false);
  return outcome;
}

QueryOutcome InboxListing::runQuery() {
  T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  T_Script& script = v_Controller.script();
  // The query type is remembered before the exchange, even if the query then fails.
  const T_RegConsultaArquivos pedido = f_MontaConsultaArquivos(v_Filtros, v_Expurgo, cfg.v_OrdenarServidor);
  v_UltimoTipoConsArqs = f_TipoConsulta(v_Filtros);

  // The pages go to a work file; when it cannot be made they stay in memory.
  WorkFile work;
  const std::string folder =
      f_ComSeparador(v_Controller.config().f_ExpandeMacros(cfg.v_DirTmpRx)) + c_PastaConsultas;
  // A work-file failure is only reported, and the query goes on with `inMemory`.
  if (const auto failure = work.create(folder)) say(*failure, script.Interagir());
  std::vector<T_RegItemListaArquivos> inMemory;
  int writeError = 0;

  v_Host.showWaitPanel(true);
  // An error is shown when a script asks for it or once the window has been
  // activated; before that (the first query under automatic reception) it is
  // only recorded.
  const bool mostraErro = (script.v_Ativo && v_ErroConsultaVazia) || v_JahAbriu;
  t_ResultadoConsulta r;
  const bool ran = v_Controller.run(QStringLiteral("query"), [&](TfrCliente& engine) {
    r = f_ConsultaArquivos(
        engine, pedido, v_Host.cancelControl(), mostraErro,
        [&](std::span<const T_RegItemListaArquivos> page, std::size_t total) -> std::optional<ErrorValue> {
          if (work.open()) {
            // A failed write is handed back to f_ConsultaArq as an InvalidDataReceived error, with
            // the errno in its text.
            writeError = work.append(page);
            if (writeError != 0)
              return makeErrorValue(ErrorCode::InvalidDataReceived,
                                    ioText(c_MsgErroGravacaoConsulta, writeError));
          } else {
            inMemory.insert(inMemory.end(), page.begin(), page.end());
          }
          // `total` is the running count reported with each page, not the size of this page.
          v_Host.showStatus(f_TextoContagem(total));
          return std::nullopt;
        });
  });
  // false means the controller did not run the command at all, so nothing was received.
  if (!ran) {
    v_Host.beep();
    return QueryOutcome::Refused;
  }
  if (writeError != 0) {
    // Shown once: by the error handler when it shows errors, else here.
    const std::string text = ioText(c_MsgErroGravacaoConsulta, writeError);
    v_Mensagens.push_back({text, true});
    if (!mostraErro) p_Aviso(text);
    v_UltimoErro = r.v_Erro;
    return QueryOutcome::Failed;
  }

  std::vector<T_RegItemListaArquivos> entries;
  if (work.open()) {
    auto read = work.readAll();
    // The file is removed before the read result is checked, so a read failure leaves no work file
    // behind.
    work.discard();
    if (const int* code = std::get_if<int>(&read)) {
      say(ioText(c_MsgErroLeituraConsulta, *code), true);
      v_UltimoErro = makeErrorValue(ErrorCode::InvalidDataReceived, ioText(c_MsgErroLeituraConsulta, *code));
      return QueryOutcome::Failed;
    }
    entries = std::move(std::get<0>(read));
  } else {
    entries = std::move(inMemory);
  }

  // This check comes after the read-back, so a failed answer still cleans up the work file;
  // r.v_Erro is assumed set whenever ok() is false.
  if (!r.ok()) {
    v_UltimoErro = r.v_Erro;
    v_Mensagens.push_back({r.v_Erro->v_Descricao, mostraErro});
    return QueryOutcome::Failed;
  }

  if (entries.empty()) {
    // Unless a script runs without counting an empty query as an error.
    const bool conta = !script.v_Ativo || v_ErroConsultaVazia;
    say(c_MsgConsultaVazia, conta && script.Interagir());
    if (script.v_Ativo && v_ErroConsultaVazia) script.p_MarcaErro(c_MsgConsultaVazia, c_ErroScriptTransacao);
  }
  v_QtdArquivos = entries.size();
  // v_SelecAutomatNaoRx is passed on to the model with the rows; the status text below is read
  // from the model's marks after the rows are loaded.
  v_Model.setEntries(std::move(entries), cfg.v_SelecAutomatNaoRx);
  v_Host.setCaption(f_CaptionConsulta(v_Filtros.v_UsuarioLogon));
  v_Host.rowsLoaded(f_ClassificacaoInicial(cfg));
  v_Host.showStatus(v_Model.marks().statusText());
  // Rows and Empty are the only outcomes that reach this point.
  return v_QtdArquivos > 0 ? QueryOutcome::Rows : QueryOutcome::Empty;
}

QueryOutcome InboxListing::p_ExecutaPrimeiraConsulta(std::uint8_t status, bool automaticQueryRunning) {
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  v_Host.setCaption(c_CaptionInbox);
  v_Filtros.v_FlagData = cfg.v_FlagDataAut;
  v_Filtros.v_Status = status;
  const QueryOutcome outcome = p_ConsultaArq();
  // Automatic reception needs all of these: rows loaded, no automatic query run in progress,
  // v_RxAut configured, at least one row marked, and a callback installed.
  if (outcome == QueryOutcome::Rows && !automaticQueryRunning && cfg.v_RxAut &&
      v_Model.marks().v_QtdMarcados() > 0 && v_ReceberMarcados)
    v_ReceberMarcados();
  return outcome;
}

void InboxListing::p_AplicaFiltrosScript(const ScriptFilters& entry) {
  T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  // This changes the configuration's default folder itself, before the filters are rebuilt from
  // it.
  if (!entry.v_DiretDnload.empty()) cfg.v_DirPadraoRx = f_ComSeparador(entry.v_DiretDnload);
  const TDateTime now = nowDateTime();
  v_Filtros = f_FiltrosIniciais(cfg, v_Controller.engine().session.v_RegRespLogon,
                                f_ComSeparador(v_Controller.config().f_ExpandeMacros(cfg.v_DirPadraoRx)), now);
  v_Filtros.v_Status = entry.v_StatusRx;
  v_Filtros.v_StatusDestinatario = entry.v_StatusDestinatario;
  v_Filtros.v_RefArquivo = entry.v_RefArquivo;
  v_Filtros.v_TipoArqCons = entry.v_TipoArqCons;
  v_Filtros.v_Origem = entry.v_Origem.empty() ? std::string(c_Qualquer) : entry.v_Origem;
  v_Filtros.v_Destino = entry.v_Destino.empty() ? loggedOnUser() : entry.v_Destino;
  // Without a date flag the filter matches any date, and the entry's date and time are ignored.
  if (entry.v_FlagData) {
    v_Filtros.v_FlagData = *entry.v_FlagData;
    // Only the integer part of the date is kept; a time filter comes separately from v_Hora.
    v_Filtros.v_DataRef = std::trunc(entry.v_Data);
    v_Filtros.v_UsaHora = entry.v_Hora.has_value();
    if (entry.v_Hora) v_Filtros.v_HoraEntrada = *entry.v_Hora;
  } else {
    v_Filtros.v_FlagData = fdAsterisco;
  }
}

void InboxListing::p_MarcaTodos() {
  // This also clears the mark of any removed row that was marked.
  for (std::size_t r = 0; r < v_Model.rowCount(); ++r)
    v_Model.setMarked(r, v_Model.cellText(r, InboxModel::UserState) != c_ArquivoRemovido);
}

}  // namespace velmar
