#pragma once
// What the inbox does with its rows, without its window: receiving the
// marked rows (p_ReceberArquivos), a package's entry list, drag-and-drop and
// clipboard receptions, releasing, removing, marking as not received
// (p_LiberarOuRemoverArquivos), approving (p_AprovaArquivos), forwarding
// (p_Encaminhar) and receiving only protocol data
// (p_ReceberSomenteProtocolos).
//
// Every operation runs as one command of the session controller: while
// another command or a transaction runs it is refused with a beep and does
// nothing. Around its own work it stops the automatic inbox query and turns
// the window's controls off (p_EnableControles), and turns them back on at
// every end. Row states ("*Recebido Ok*", "* Erro *", ...) and marks are
// kept in the InboxModel, which tells its views. Questions and closing
// texts go through common/message_box.h; whatever needs the window goes
// through InboxActionHost: the inbox window implements it, HeadlessInboxHost
// answers without one (the command line, scripts, tests).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/transaction_codes.h"
#include "wire/wire_enums.h"

namespace velmar {

class IncomingHistoryWriter;
class InboxModel;
class SessionController;
class TBotaoCancelar;
struct t_DialogoPastaRecepcao;

// What the forwarding dialog shows ("Encaminhar arquivo": the properties
// dialog of the list windows with the name and the subject shown, the
// subject not editable, no folder group).
struct ForwardDialog {
  std::string caption = "Encaminhar arquivo";
  std::string name;          // column 0
  std::string subject;       // column 1 (read-only)
  std::string destinations;  // proposed: the logon answer's default destination
};

class InboxActionHost {
 public:
  virtual ~InboxActionHost() = default;

  // p_EnableControles: off at the start of an operation (the toolbar's
  // "Receber", "Liberar", "Remover", "Aprovar", the filter bar, the folder
  // panel and the main window's controls), on at every end of one.
  virtual void p_EnableControles(bool enabled) = 0;
  // The automatic inbox query's timer: stopped at the start of an
  // operation; started again at its end only when the automatic query is
  // configured and no script runs (the core decides; the host only does it).
  virtual void stopAutomaticQuery() = 0;
  virtual void startAutomaticQuery() = 0;
  // Shows `text` in status panel 3 of the main window.
  virtual void showStatus(const std::string& text) = 0;

  // The row that has the focus, if any (operations that need one row, or
  // that mark the focused row when none is marked).
  virtual std::optional<std::size_t> focusedRow() = 0;
  // The role field ("Fazer o papel do usuário", edUsuarioLogon) as typed,
  // and its reset to the logged-on user when left blank.
  virtual std::string roleUser() = 0;
  virtual void setRoleUser(const std::string& user) = 0;
  // Brings the "Fazer o papel do usuário" tab forward (its group blinks)
  // before the role question is asked.
  virtual void showRoleTab() = 0;

  // The reception-folder dialog (TfrDirDnload) for a file whose sender
  // suggested or demanded a folder; `dialog` holds the texts and whether
  // the folder is mandatory (see reception_folders.h for the dialog's
  // rules). The chosen folder, or nothing for Cancel (the reception then
  // ends as cancelled by the operator, error 4).
  virtual std::optional<std::string> askReceptionFolder(const t_DialogoPastaRecepcao& dialog) = 0;
  // The configuration dialog on its folders page, after "Recepção
  // cancelada. Por favor, configure pastas corretamente".
  virtual void showFolderSettings() = 0;
  // The forwarding dialog: the destinations typed, or nothing for Cancel.
  virtual std::optional<std::string> askForwardDestinations(const ForwardDialog& dialog) = 0;
  // The package-contents dialog titled `title` ("Arquivos contidos no pacote
  // <name>") over the entry list file `listFile`; returns when it closed
  // (the file is deleted afterwards).
  virtual void showPackageContents(const std::string& title, const std::string& listFile) = 0;
  // After a reception that brought `count` receipts, when configured: the
  // receipts view (a later issue; until then nothing is shown).
  virtual void showReceipts(int count) = 0;
  // The control that cancels a transfer in progress (the main window's
  // "Parar"); may be null.
  virtual TBotaoCancelar* cancelControl() = 0;
};

// The host of runs without a window: no dialog (a suggested folder is taken
// as it is, forwarding and package contents have nothing to show), the
// status text kept, the role field a plain value.
class HeadlessInboxHost : public InboxActionHost {
 public:
  explicit HeadlessInboxHost(TBotaoCancelar* cancel = nullptr) : v_Cancel(cancel) {}
  void p_EnableControles(bool enabled) override;
  void stopAutomaticQuery() override;
  void startAutomaticQuery() override;
  void showStatus(const std::string& text) override;
  std::optional<std::size_t> focusedRow() override { return v_Focused; }
  std::string roleUser() override { return v_RoleUser; }
  void setRoleUser(const std::string& user) override { v_RoleUser = user; }
  void showRoleTab() override {}
  std::optional<std::string> askReceptionFolder(const t_DialogoPastaRecepcao& dialog) override;
  void showFolderSettings() override {}
  // The destinations set with setForwardDestinations, or nothing.
  std::optional<std::string> askForwardDestinations(const ForwardDialog& dialog) override;
  void showPackageContents(const std::string& title, const std::string& listFile) override;
  void showReceipts(int count) override { v_Receipts = count; }
  TBotaoCancelar* cancelControl() override { return v_Cancel; }

  void setFocusedRow(std::optional<std::size_t> row) { v_Focused = row; }
  void setForwardDestinations(std::optional<std::string> text) { v_Forward = std::move(text); }

  // What the operations left: the last status text, whether the controls
  // are on, whether the automatic query runs, the last receipts count, the
  // last package contents title and the lines of its list file.
  const std::string& status() const { return v_Status; }
  bool controlsEnabled() const { return v_Enabled; }
  bool automaticQueryRunning() const { return v_AutoQuery; }
  int receipts() const { return v_Receipts; }
  const std::string& packageTitle() const { return v_PackageTitle; }
  const std::vector<std::string>& packageLines() const { return v_PackageLines; }

 private:
  TBotaoCancelar* v_Cancel;
  std::optional<std::size_t> v_Focused;
  std::string v_RoleUser;
  std::optional<std::string> v_Forward;
  std::string v_Status;
  bool v_Enabled = true;
  bool v_AutoQuery = false;
  int v_Receipts = 0;
  std::string v_PackageTitle;
  std::vector<std::string> v_PackageLines;
};

// The file "&Quem já recebeu este arquivo" asks about: the focused row, its
// file number and the kind of the last query (0 current files, 1 old files,
// 2 files in purge).
struct WhoReceivedTarget {
  std::size_t row = 0;
  std::int32_t isn = 0;
  std::uint8_t listKind = 0;
};

// How a reception ended.
struct InboxReceptionResult {
  bool refused = false;   // a command or transaction ran: only a beep
  bool started = false;   // rows were walked (false when it ended before)
  int v_QtdRxOk = 0;      // files received (or kept)
  int v_QtdRxErro = 0;    // files that failed, size mismatches included
  int receipts = 0;       // received files that are receipts
  bool confirmationReceipt = false;  // one of them is a confirmation receipt
  // The code of the last failed answer; 4 when the operator cancelled.
  int lastErrorCode = 0;
  // The closing text (shown, logged, or put in status panel 3), or empty.
  std::string summary;
  // The received paths (drag-and-drop and clipboard receptions hand them to
  // the system as a file list).
  std::vector<std::string> received;
  // A package's entry list received for "Mostrar conteúdo do pacote".
  std::string v_NomeArqConteudoPacote;
};

// How release, removal, marking, approval and forwarding ended.
struct InboxOperationResult {
  bool refused = false;  // a command or transaction ran: only a beep
  bool started = false;  // requests were sent
  int ok = 0;
  int errors = 0;
  // The closing text ("Solicitação executada com sucesso", "Houve erro!",
  // the protocol count), or empty when it ended before.
  std::string summary;
  // The protocol data files received for a drag or the clipboard.
  std::vector<std::string> received;
};

class InboxActions {
 public:
  InboxActions(SessionController& controller, InboxModel& model, InboxActionHost& host);
  ~InboxActions();
  InboxActions(const InboxActions&) = delete;
  InboxActions& operator=(const InboxActions&) = delete;

  // Receives a record per received file; none by default.
  void setHistoryWriter(IncomingHistoryWriter* writer) { v_History = writer; }
  // v_UltimoTipoConsArqs: the kind of the last query (0 current files, 1 old
  // files, 2 files in purge); old and purged files are asked for as such.
  void setLastQueryKind(int kind) { v_UltimoTipoConsArqs = kind; }

  // Receives the marked rows (`v_IndiceRx` -1) or the row `v_IndiceRx`, as
  // files (tadNormal) or as a package's entry list (tadConteudoPacote: into
  // the work folder, its path in v_NomeArqConteudoPacote). `v_DropFiles`:
  // for drag-and-drop or the clipboard (see p_ReceberParaArrastar).
  InboxReceptionResult p_ReceberArquivos(int v_IndiceRx = -1,
                                         t_TipoArqDownload v_TipoArqDownload = t_TipoArqDownload::tadNormal,
                                         bool v_DropFiles = false);
  // A drag out of the list or "&Copiar/receber Arquivo(s)  para área de
  // transferência": the marked rows received into "~VelmarCl_Drop" of the
  // temporary reception folder, an existing file there replaced, the
  // reception folder and the existing-file rule restored afterwards. With
  // `protocols`, only their protocol data. `received` lists the paths to
  // hand over; "Selecione antes o(s) arquivo(s)" with an empty list,
  // "Selecione os arquivos antes na lista" or "Não há arquivo selecionado
  // que possua protocolo" when nothing came.
  InboxReceptionResult p_ReceberParaArrastar(bool protocols);
  // "Mostrar conteúdo do pacote" for `row` (package types 1-3): the entry
  // list received, shown by the host, deleted.
  InboxReceptionResult p_MostrarConteudoPacote(std::size_t row);

  // 2036 (release), 2037 (removal) or 2108 (mark as not received) for the
  // marked rows (the focused one when none is marked).
  InboxOperationResult p_LiberarOuRemoverArquivos(TransactionCode v_Transacao);
  // 2134 for the marked rows (the focused one when none is marked).
  InboxOperationResult p_AprovaArquivos();
  // Links the focused row's file to the destinations typed in the
  // forwarding dialog (2107, at most 50 per call).
  InboxOperationResult p_Encaminhar();
  // The file whose receivers the who-received dialog lists; nothing, after
  // "Selecione Arquivo...", without a focused row.
  std::optional<WhoReceivedTarget> p_ConsultaQuemRecebeu();
  // Receives only the protocol data of the marked rows (`v_IndiceRx` -1) or
  // of one row, each into "<reception folder><name>.PTD".
  InboxOperationResult p_ReceberSomenteProtocolos(int v_IndiceRx = -1, bool v_DropFiles = false);

  // An operation runs (activation of the window is ignored meanwhile).
  bool v_Recebendo() const { return v_Running; }

 private:
  struct Reception;
  struct Operation;
  SessionController& v_Controller;
  InboxModel& v_Model;
  InboxActionHost& v_Host;
  IncomingHistoryWriter* v_History = nullptr;
  int v_UltimoTipoConsArqs = 0;
  bool v_Running = false;
};

}  // namespace velmar
