#pragma once
// The outbox window TfrListaTx ("Preparação de Arquivos para Envio"): the
// input bar (tab "Arquivo": reference, default addressees, default subject;
// tab "Opções": the folder to suggest to recipients and its two boxes) over
// the outbox list. Files come in from the reference field, the file dialog,
// drops and pastes of file lists; rows are edited in TfrAltInfoTx, removed,
// cloned, cleared; the marked rows are sent by the batch transmission, for
// which this window is the host. The list file keeps the marked rows
// between runs. The rules are the core's (outbox_rules.h,
// outbox_list_file.h); what other parts do (adding a reference with its
// partitions, the batch, the package dialog, the addressee picker) comes in
// through OutboxWindowServices; the add worker (outbox_additions.h) and the
// batch (outbox_transmission.h) run on the window's model.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/list_child_window.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outbox_rules.h"
#include "mailboxes/prepared_package.h"
#include "mailboxes/outbox_transmission.h"

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace velmar {

class SessionController;
class TfrmAguarde;

// The parts of the outbox other windows and subsystems provide; each may be
// unset (its command then does nothing).
struct OutboxWindowServices {
  // Receives a record per sent file (the outgoing history); none: no record.
  OutgoingHistoryWriter* historyWriter = nullptr;
  // The package dialog for a reference (empty: none) (p_PreparaPacote): the
  // package prepared, none when the dialog was left without one. `nameInUse`
  // tells a package path a pending row still holds.
  std::function<std::optional<PreparedPackage>(const std::string& reference,
                                               const std::function<bool(const std::string&)>& nameInUse)>
      preparePackage;
  // The package contents dialog of a package row.
  std::function<void(const OutboxRow& row)> showPackageContents;
  // The addressee picker (f_UsrConsulta): the chosen codes joined by ";",
  // none when cancelled.
  std::function<std::optional<std::string>(const std::string& current)> pickAddressees;
  // Reopens a composed message in the message editor (p_AlteraInfoTx of a
  // row in the outgoing-messages folder).
  std::function<void(std::size_t row)> editMessage;
  // Starts composing a message (the main window's "Mensagem").
  std::function<void()> composeMessage;
  // The control that cancels a running transfer (the main window's "Parar").
  std::function<TBotaoCancelar*()> cancelControl;
  // After a batch: the receipts view, an inbox query.
  std::function<void(int receipts)> showReceipts;
  std::function<void()> queryInboxNow;
  // The logon dialog ("Identificação do Usuário").
  std::function<void()> logonDialog;
};

class TfrListaTx : public ListChildWindow, public OutboxTransmissionHost {
  Q_OBJECT

 public:
  // `listFile`: the list file (outboxListFile of the user's folders).
  TfrListaTx(SessionController& controller, std::filesystem::path listFile, OutboxWindowServices services,
             QWidget* parent = nullptr);
  ~TfrListaTx() override;

  OutboxModel& model() { return *v_Rows; }
  std::string f_VelmarIdLog() const override { return "Velmarion:Saidas"; }
  std::string f_NomeRelatListaArq() const override { return c_TituloCaixaSaida; }

  // ChildWindow
  ChildListState listState() const override;
  bool perform(Command command) override;
  bool request(ChildRequest request) override;
  void setViewStyle(int style) override;

  // ---- Public operations ----
  void p_Adicionar();
  void p_TransmitirArquivos(bool v_MsgOffLine);
  void p_ExcluiItensMarcados();
  void p_LimpaCaixaSaida();
  void p_Clonar();
  // Edits the properties of `row` (a model row); true when closed with OK.
  bool p_AlteraInfoTx(std::optional<std::size_t> row);
  void p_MostrarConteudoPacote(std::optional<std::size_t> row);
  void p_DropArquivo(const std::vector<std::string>& files);
  void p_ColarDoClipboard();
  void p_PreparaPacote(const std::string& reference);
  void p_InicializaCamposDoForm();
  void p_PreencheCamposLogado();
  void p_AlteraCaptionForm();
  // The file dialog of the folder button.
  void p_SelecionaArquivos();
  // Puts `files` in the reference field (several make a drop-down list) and
  // adds them at once when configured (v_AdicSelTx).
  void p_ReferenciasEscolhidas(const QStringList& files);
  bool v_Transmitindo() const { return v_Transmitting; }
  // The model row focused in the list.
  std::optional<std::size_t> focusedRow() const;

  // The controls.
  QTabWidget* tabs() const { return v_Tabs; }
  QComboBox* cbRefEntrada() const { return v_Reference; }
  QLineEdit* edDestino() const { return v_Addressees; }
  QLineEdit* edDescricao() const { return v_Subject; }
  QLineEdit* edDirDnloadDest() const { return v_Folder; }
  QCheckBox* ckDirDnloadObrigatorio() const { return v_Mandatory; }
  QCheckBox* ckFixarDirDnload() const { return v_FixFolder; }
  QPushButton* btPasta() const { return v_Browse; }
  QPushButton* btPreparaPacote() const { return v_Package; }
  QPushButton* btDestino() const { return v_Pick; }
  QMenu* pmLista() const { return v_Menu; }
  // Sets the popup menu's entries for the list as it is now.
  void p_AtualizaMenu();
  TfrmAguarde* waitWindow() const { return v_Wait; }

  // OutboxTransmissionHost
  void addReferenceBeforeSending(bool anyMarked) override;
  std::string defaultAddressees() override;
  std::string defaultSubject() override;
  void setTransmitting(bool on) override;
  void showStatus(const std::string& text) override;
  void focusRow(std::size_t row) override;
  bool editProperties(std::size_t row) override;
  void showLogonDialog() override;
  ProtocolActivation activateProtocol(std::size_t row, const std::string& dataFile) override;
  void printProtocol(const std::string& dataFile) override;
  WaitNotice* waitNotice() override;
  TBotaoCancelar* cancelControl() override;
  void showReceipts(int receipts) override;
  void queryInboxNow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Room for the input bar and the first columns when it opens inside the
  // main window.
  QSize sizeHint() const override;
  // The script timer (tmScript): the script's transmissions added and sent.
  void tmScriptTimer();

 private:
  TfrListaTx(SessionController& controller, std::filesystem::path listFile, OutboxWindowServices services,
             std::shared_ptr<OutboxModel> rows, QWidget* parent);
  void buildInputBar();
  void buildMenu();
  OutboxFiles files() const;
  bool mayInteract() const;
  bool transactionRunning() const;
  bool destinationKey(QKeyEvent* key);
  void pickAddressees();
  void fixedFolderToggled(bool on);
  void storeFixedFolder();
  void updateFolderChecks();
  OutboxAddition addition(const std::string& reference) const;
  // The add worker's result: a package request runs the package dialog,
  // rows without addressee open the properties editor, the fields reset.
  void afterAddition(const OutboxAdditionResult& result);
  // Runs `add` with the list disabled and the wait cursor.
  OutboxAdditionResult adding(const std::function<OutboxAdditionResult()>& add);

  SessionController& v_Controller;
  std::shared_ptr<OutboxModel> v_Rows;
  std::filesystem::path v_ListFile;
  OutboxWindowServices v_Services;
  std::unique_ptr<OutboxAdditionHost> v_AddHost;
  std::unique_ptr<OutboxTransmission> v_Transmission;

  QTabWidget* v_Tabs = nullptr;
  QComboBox* v_Reference = nullptr;
  QLineEdit* v_Addressees = nullptr;
  QLineEdit* v_Subject = nullptr;
  QLineEdit* v_Folder = nullptr;
  QCheckBox* v_Mandatory = nullptr;
  QCheckBox* v_FixFolder = nullptr;
  QPushButton* v_Browse = nullptr;
  QPushButton* v_Package = nullptr;
  QPushButton* v_Pick = nullptr;
  QMenu* v_Menu = nullptr;
  QAction* mnRemover = nullptr;
  QAction* mnLimpar = nullptr;
  QAction* mnClonar = nullptr;
  QAction* mnPropriedades = nullptr;
  QAction* mnConteudoPacote = nullptr;
  QAction* mnColar = nullptr;
  TfrmAguarde* v_Wait = nullptr;

  bool v_Transmitting = false;
  bool v_PrimeiraVez = false;       // first showing done (the script timer started)
  bool v_Recurs = false;            // fields set by code: the boxes' handlers stay quiet
  bool v_InclusaoMultipla = false;  // the reference field holds several files
};

}  // namespace velmar
