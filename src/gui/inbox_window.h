#pragma once
// The inbox window TfrListaRx ("Arquivos disponíveis para o usuário
// corrente"): the filter bar (four tabs of filters) and the folder panel
// ("Pasta destino:") over the inbox list. "Atualizar" queries the server
// with the filters, Enter on the list (or "Receber") receives the marked
// rows into the folder. The rules are the core's (inbox_filter_form.h,
// purge_filter_values.h, inbox_marked_reception.h, InboxModel); the pickers
// and the main window's enabling come in through InboxWindowServices.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/list_child_window.h"
#include "mailboxes/inbox_filter_form.h"
#include "mailboxes/inbox_marked_reception.h"
#include "mailboxes/purge_filter_values.h"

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
};

class TfrListaRx : public ListChildWindow {
  Q_OBJECT

 public:
  TfrListaRx(SessionController& controller, InboxWindowServices services, QWidget* parent = nullptr);
  ~TfrListaRx() override;

  InboxModel& model() { return *v_Rows; }
  std::string f_VelmarIdLog() const override { return "Velmarion:Entradas"; }
  std::string f_NomeRelatListaArq() const override;

  // ChildWindow
  ChildListState listState() const override;
  bool perform(Command command) override;
  bool request(ChildRequest request) override;
  void setViewStyle(int style) override;

  // ---- Public operations ----
  // The query with the filters as they are; false when refused or failed.
  bool p_ConsultaArq();
  // Receives the marked rows into the folder of "Pasta destino:".
  void p_ReceberArquivos();
  // The first query: state "NÃO tenha recebido", the configured date
  // comparison; then, with automatic reception, the marked rows received.
  void p_ExecutaPrimeiraConsulta();
  // The purge filter dialog over the window's purge values.
  void p_FiltrosExpurgo();
  // The initial filters (FormCreate and a new logon).
  void p_InicializaFormRx();

  // The filters as the fields hold them, and back.
  InboxFilterFields fields() const;
  void setFields(const InboxFilterFields& f);
  const PurgeFilterValues& purgeFilter() const { return v_Purge; }
  // The purge dialog's result (tests and the dialog flow).
  void setPurgeFilter(const PurgeFilterValues& v) { v_Purge = v; }
  bool v_JahAbriu() const { return v_Opened; }
  bool v_Recebendo() const { return v_Busy; }
  const MarkedReception& lastReception() const { return v_LastReception; }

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
  void updateEnabling();
  void showWait(bool on);
  void setBusy(bool on);
  bool transactionRunning() const;
  bool mayInteract() const;
  bool confirmRole();
  void pickSender();
  void pickDestination();
  void folderLeft();
  std::string currentUser() const;

  SessionController& v_Controller;
  std::shared_ptr<InboxModel> v_Rows;
  InboxWindowServices v_Services;
  PurgeFilterValues v_Purge;
  MarkedReception v_LastReception;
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

  bool v_Busy = false;
  bool v_Opened = false;     // a query has completed once
  bool v_FirstShown = false; // the first query is scheduled
};

}  // namespace velmar
