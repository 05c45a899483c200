#pragma once
// The inbox window TfrListaRx ("Arquivos disponíveis para o usuário
// corrente"): the filter bar (four tabs of filters) and the folder panel
// ("Pasta destino:") over the inbox list. "Atualizar" queries the server
// with the filters, Enter on the list (or "Receber") receives the marked
// rows; release, removal, marking, approval, protocols, package contents,
// who received a file (TfrQuemRecebeu), forwarding (the properties dialog's
// forwarding form) and the clipboard and drag-out receptions act on the
// rows. The rules are the core's: the query side is InboxListing
// (inbox_listing.h, inbox_filters.h), the operations InboxActions
// (inbox_actions.h); this window is the host of both. The pickers, the main
// window's enabling and its automatic query come in through
// InboxWindowServices.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/list_child_window.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_filters.h"
#include "mailboxes/inbox_listing.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QWidget;

namespace velmar {

class InboxModel;
class SessionController;

// The parts of the inbox other windows provide; each may be unset.
struct InboxWindowServices {
  // The sender and destination pickers (f_SelecionaOrigem,
  // f_SelecionaDestino): the chosen code, none when cancelled.
  std::function<std::optional<std::string>(bool usersOnly)> pickSender;
  std::function<std::optional<std::string>(bool usersOnly)> pickDestination;
  // The main window's commands while the inbox runs a transaction
  // (p_EnableControles(enabled, 2)).
  std::function<void(bool enabled)> enableControls;
  // The main window's automatic inbox query: stopped (false) while the
  // inbox works, its rule applied again (true) afterwards.
  std::function<void(bool run)> automaticQuery;
  // The control that cancels a running transfer (the main window's "Parar").
  std::function<TBotaoCancelar*()> cancelControl;
  // Where each received file's history line goes; none: not kept.
  IncomingHistoryWriter* historyWriter = nullptr;
};

class TfrListaRx : public ListChildWindow, private InboxListingHost, private InboxActionHost {
  Q_OBJECT

 public:
  TfrListaRx(SessionController& controller, InboxWindowServices services, QWidget* parent = nullptr);
  ~TfrListaRx() override;

  InboxModel& model() { return *v_Rows; }
  InboxListing& listing() { return *v_Listing; }
  std::string f_VelmarIdLog() const override { return c_VelmarIdLogEntradas; }
  std::string f_NomeRelatListaArq() const override;

  // ChildWindow
  ChildListState listState() const override;
  bool perform(Command command) override;
  bool request(ChildRequest request) override;
  void setViewStyle(int style) override;

  // ---- Public operations ----
  // The query with the filters as they are.
  QueryOutcome p_ConsultaArq();
  // Receives the marked rows.
  void p_ReceberArquivos();
  // Release (2036), removal (2037) or marking as not received (2108).
  void p_LiberarOuRemoverArquivos(TransactionCode v_Transacao);
  // The first query: state "NÃO tenha recebido", the configured date
  // comparison; then, with automatic reception, the marked rows received.
  void p_ExecutaPrimeiraConsulta();
  // "&Quem já recebeu este arquivo": the who-received dialog for the
  // focused row ("Selecione Arquivo..." without one).
  void p_ConsultaQuemRecebeu();
  // "&Encaminhar para outro(s) destinatário(s)...": the focused row's file
  // linked to the destinations typed in the forwarding dialog.
  void p_Encaminhar();
  // The two clipboard commands: the marked rows received (`protocols`: only
  // their protocol data) into the drop folder, their paths put on the
  // clipboard as a file list with the list's text.
  void p_CopiarParaClipboard(bool protocols);
  // The purge filter dialog over the window's purge values.
  void p_FiltrosExpurgo();
  // The initial filters (FormCreate and a new logon).
  void p_InicializaFormRx();

  // The filters as the fields hold them, and back.
  InboxFilters fields() const;
  void setFields(const InboxFilters& f);
  const PurgeFilterValues& purgeFilter() const { return v_Listing->v_Expurgo; }
  bool v_JahAbriu() const { return v_Opened; }
  bool v_Recebendo() const { return v_Busy; }
  const InboxReceptionResult& lastReception() const { return v_LastReception; }
  const InboxOperationResult& lastOperation() const { return v_LastOperation; }

  // The controls.
  QTabWidget* pcFiltros() const { return v_Tabs; }
  QWidget* filterBar() const { return v_FilterBar; }
  QComboBox* cbFlagData() const { return v_FlagData; }
  QDateEdit* dtpDataRef() const { return v_DataRef; }
  QDateEdit* dtpDataRefFinal() const { return v_DataRefFinal; }
  QTimeEdit* dtpHoraEntrada() const { return v_HoraEntrada; }
  QTimeEdit* dtpHoraEntradaFinal() const { return v_HoraEntradaFinal; }
  QCheckBox* ckHoraEntrada() const { return v_UsaHora; }
  QLineEdit* edOrigem() const { return v_Origem; }
  QLineEdit* edDestino() const { return v_Destino; }
  QPushButton* btOrigem() const { return v_PickOrigem; }
  QPushButton* btDestino() const { return v_PickDestino; }
  QComboBox* cbStatus() const { return v_Status; }
  QComboBox* cbStatusDestinatario() const { return v_StatusDest; }
  QLineEdit* edRefArquivo() const { return v_RefArquivo; }
  QLineEdit* edIsn() const { return v_Isn; }
  QLineEdit* edNumControlE() const { return v_NumControle; }
  QLineEdit* edAssunto() const { return v_Assunto; }
  QComboBox* cbTipoArqCons() const { return v_TipoArq; }
  QLineEdit* edTamMin() const { return v_TamMin; }
  QLineEdit* edTamMax() const { return v_TamMax; }
  QLineEdit* edUsuarioLogon() const { return v_UsuarioLogon; }
  QCheckBox* ckPesquisaExpurgo() const { return v_Expurgo; }
  QCheckBox* ckPesquisaHistorico() const { return v_Historico; }
  QPushButton* btFiltrosExpurgo() const { return v_PurgeButton; }
  QLineEdit* edDiretorio() const { return v_Diretorio; }
  QFrame* pnAguarde() const { return v_WaitPanel; }
  QPushButton* btCancelarAguarde() const { return v_WaitCancel; }

 signals:
  // A query ended (rows shown or not).
  void queryEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override;

 private:
  TfrListaRx(SessionController& controller, InboxWindowServices services, std::shared_ptr<InboxModel> rows,
             QWidget* parent);
  void buildFilterBar();
  void buildWaitPanel();
  void applyFieldRights();
  std::optional<std::size_t> currentRow() const;
  // A drag of the marked rows out of the list: received first, then handed
  // over as a file list.
  void dragOut();

  // InboxListingHost
  void setQuerying(bool on) override;
  void showWaitPanel(bool on) override { showWait(on); }
  void showStatus(const std::string& text) override;
  void setCaption(const std::string& text) override;
  void focusEndDate() override;
  void showRoleTab() override;
  void rowsLoaded(const std::vector<std::pair<std::size_t, bool>>& sortLevels) override;
  void beep() override;
  // InboxActionHost
  void p_EnableControles(bool enabled) override;
  void stopAutomaticQuery() override;
  void startAutomaticQuery() override;
  std::optional<std::size_t> focusedRow() override { return currentRow(); }
  std::string roleUser() override;
  void setRoleUser(const std::string& user) override;
  std::optional<std::string> askReceptionFolder(const t_DialogoPastaRecepcao& dialog) override;
  void showFolderSettings() override;
  std::optional<std::string> askForwardDestinations(const ForwardDialog& dialog) override;
  void showPackageContents(const std::string& title, const std::string& listFile) override;
  void showReceipts(int count) override;
  TBotaoCancelar* cancelControl() override;
  void updateEnabling();
  void showWait(bool on);
  void setBusy(bool on);
  bool transactionRunning() const;
  bool mayInteract() const;
  void pickSender();
  void pickDestination();
  void folderLeft();
  std::string currentUser() const;

  SessionController& v_Controller;
  std::shared_ptr<InboxModel> v_Rows;
  InboxWindowServices v_Services;
  std::unique_ptr<InboxListing> v_Listing;
  std::unique_ptr<InboxActions> v_Actions;
  InboxReceptionResult v_LastReception;
  InboxOperationResult v_LastOperation;
  std::string v_SalvaDiretorio;

  QWidget* v_FilterBar = nullptr;
  QTabWidget* v_Tabs = nullptr;
  QComboBox* v_FlagData = nullptr;
  QDateEdit* v_DataRef = nullptr;
  QDateEdit* v_DataRefFinal = nullptr;
  QTimeEdit* v_HoraEntrada = nullptr;
  QTimeEdit* v_HoraEntradaFinal = nullptr;
  QCheckBox* v_UsaHora = nullptr;
  QLineEdit* v_Origem = nullptr;
  QLineEdit* v_Destino = nullptr;
  QPushButton* v_PickOrigem = nullptr;
  QPushButton* v_PickDestino = nullptr;
  QComboBox* v_Status = nullptr;
  QComboBox* v_StatusDest = nullptr;
  QLineEdit* v_RefArquivo = nullptr;
  QLineEdit* v_Isn = nullptr;
  QLineEdit* v_NumControle = nullptr;
  QLineEdit* v_Assunto = nullptr;
  QComboBox* v_TipoArq = nullptr;
  QLineEdit* v_TamMin = nullptr;
  QLineEdit* v_TamMax = nullptr;
  QWidget* v_RoleGroup = nullptr;
  QLineEdit* v_UsuarioLogon = nullptr;
  QCheckBox* v_Expurgo = nullptr;
  QCheckBox* v_Historico = nullptr;
  QPushButton* v_PurgeButton = nullptr;
  QWidget* v_FolderPanel = nullptr;
  QLineEdit* v_Diretorio = nullptr;
  QFrame* v_WaitPanel = nullptr;
  QPushButton* v_WaitCancel = nullptr;

  QPoint v_PressedAt;
  bool v_Pressed = false;
  bool v_Busy = false;
  bool v_Opened = false;     // a query has completed once
  bool v_FirstShown = false; // the first query is scheduled
};

}  // namespace velmar
