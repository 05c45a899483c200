/*
 * Drives the outbox child window: an input bar for the reference, default addressees, default
 * subject and suggested folder, a table or icon list of outgoing rows, and a context menu. User
 * actions run through small methods that read the widgets and call free functions of the outbox
 * core (adding, removing, cloning, closing) on the shared OutboxModel. They then act on the
 * result, for example by opening the properties dialog for each row left without addressees.
 * Sending goes to an OutboxTransmission built over the same model and this window. The flag
 * v_Recurs marks changes made by the code itself, so that the folder check boxes' handlers neither
 * prompt nor save.
 */
#include "gui/outbox_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "common/message_box.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "gui/list_table_model.h"
#include "gui/main_window.h"
#include "gui/outbox_properties_dialog.h"
#include "gui/top_window.h"
#include "gui/wait_notice_window.h"
#include "mailboxes/script_transmission.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The local files of a dropped or pasted file list.
std::vector<std::string> localFiles(const QMimeData* mime) {
  std::vector<std::string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// Highest view mode accepted from configuration, and the fallback for a missing or out-of-range
// value.
constexpr int kViewStyleDetails = 3;

}  // namespace

// Delegates to the full constructor with a new, empty OutboxModel.
TfrListaTx::TfrListaTx(SessionController& controller, std::filesystem::path listFile,
                       OutboxWindowServices services, QWidget* parent)
    : TfrListaTx(controller, std::move(listFile), std::move(services), std::make_shared<OutboxModel>(), parent) {}

// The base class and v_Rows share the same model, so the view shows what the outbox core functions
// change.
TfrListaTx::TfrListaTx(SessionController& controller, std::filesystem::path listFile,
                       OutboxWindowServices services, std::shared_ptr<OutboxModel> rows, QWidget* parent)
    : ListChildWindow(ChildKind::Outbox, rows, parent),
      v_Controller(controller),
      v_Rows(std::move(rows)),
      v_ListFile(std::move(listFile)),
      v_Services(std::move(services)) {
  setObjectName("TfrListaTx");
  // Created before v_AddHost, whose message callback forwards each text to this transmission.
  v_Transmission = std::make_unique<OutboxTransmission>(v_Controller, *v_Rows, *this);
  v_Transmission->setHistoryWriter(v_Services.historyWriter);
  v_AddHost.reset(new OutboxAdditionHost{
      .model = *v_Rows,
      .controller = v_Controller,
      .logon = v_Services.logonDialog,
      .message = [this](const std::string& text) { v_Transmission->p_MostraMensagem(text); },
  });
  buildInputBar();
  buildMenu();
  v_Wait = new TfrmAguarde(this);

  QTableView* table = lvArquivos();
  table->viewport()->setAcceptDrops(true);
  // Drag and drop onto the list is handled in eventFilter through this viewport filter.
  table->viewport()->installEventFilter(this);
  connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // index.row() is a position in the shown order; listRow turns it into the model row that
    // p_AlteraInfoTx expects.
    if (index.isValid()) p_AlteraInfoTx(tableModel().listRow(index.row()));
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(table), static_cast<QAbstractItemView*>(iconView())}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      // Menu items are re-enabled from the current state just before each popup, so they never lag
      // behind the list or the clipboard.
      p_AtualizaMenu();
      v_Menu->popup(view->viewport()->mapToGlobal(at));
    });
  }

  // The columns the outbox does not use, and the key, take no room.
  for (OutboxColumn c : {OutboxColumn::User, OutboxColumn::CipherKey, OutboxColumn::Valid, OutboxColumn::Unused})
    table->setColumnHidden(static_cast<int>(c), true);
  // The first rows an empty list receives (all of one addition) set the
  // column widths.
  connect(&tableModel(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
    // The zero-delay timer runs fitColumns after the insertion has finished and the new rows can
    // be measured.
    if (first == 0) QTimer::singleShot(0, this, &TfrListaTx::fitColumns);
  });
  // The saved list file is read only when mayInteract() is true.
  if (mayInteract()) f_LeListaArquivos(*v_Rows, v_ListFile, files().log);
  const std::string style = v_Controller.config().f_LeChave("Geral", "ViewStyleSaidas");
  // For example, an empty key gives 3, a stored 2 stays 2, and a stored 7 or -1 falls outside 0..3
  // and becomes 3.
  const std::int64_t mode = style.empty() ? kViewStyleDetails : f_Inteiro(style);
  p_ModoExibirListView(mode >= 0 && mode <= kViewStyleDetails ? static_cast<int>(mode) : kViewStyleDetails);

  // Order matters: the form defaults are set first, then the logon may overwrite the addressees,
  // then the caption follows the logon.
  p_InicializaCamposDoForm();
  p_PreencheCamposLogado();
  p_AlteraCaptionForm();
  connect(&v_Controller, &SessionController::logonChanged, this, [this] {
    p_PreencheCamposLogado();
    p_AlteraCaptionForm();
  });
  // Lets the main window show the status text at once, before any edit.
  emit statusTextChanged(statusText());
}

TfrListaTx::~TfrListaTx() = default;

void TfrListaTx::buildInputBar() {
  v_Tabs = new QTabWidget;
  v_Tabs->setObjectName("pcEntrada");
  // A Maximum vertical policy stops the tab bar from growing, so the list below takes the spare
  // height.
  v_Tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  auto* fileTab = new QWidget;
  auto* grid = new QGridLayout(fileTab);
  v_Reference = new QComboBox;
  v_Reference->setObjectName("cbRefEntrada");
  v_Reference->setEditable(true);
  // Typed text is never added as an item. Items come only from choosing several files in
  // p_ReferenciasEscolhidas, so a non-empty item list goes with multiple mode.
  v_Reference->setInsertPolicy(QComboBox::NoInsert);
  v_Reference->lineEdit()->setMaxLength(120);
  v_Browse = new QPushButton;
  v_Browse->setObjectName("btPasta");
  v_Browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  v_Browse->setToolTip(QStringLiteral("Arquivo ou Refer\u00EAncia"));
  v_Package = new QPushButton;
  v_Package->setObjectName("btPreparaPacote");
  v_Package->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  v_Package->setToolTip(QStringLiteral("Preparar pacote de arquivos para transmitir"));
  v_Addressees = new QLineEdit;
  v_Addressees->setObjectName("edDestino");
  v_Addressees->installEventFilter(this);
  v_Pick = new QPushButton(QStringLiteral("..."));
  v_Pick->setObjectName("btDestino");
  v_Pick->setToolTip(QStringLiteral("Selecionar destinat\u00E1rios (Ctrl+B)"));
  v_Subject = new QLineEdit;
  v_Subject->setObjectName("edDescricao");
  v_Subject->setMaxLength(200);
  // The text's advance plus 24 pixels, shared by all three input-bar buttons so they line up.
  const int buttonWidth = v_Pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24;
  v_Browse->setFixedWidth(buttonWidth);
  v_Package->setFixedWidth(buttonWidth);
  v_Pick->setFixedWidth(buttonWidth);
  grid->addWidget(new QLabel(QStringLiteral("Arquivo/Refer\u00EAncia:")), 0, 0);
  grid->addWidget(v_Reference, 0, 1);
  grid->addWidget(v_Browse, 0, 2);
  grid->addWidget(v_Package, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Destinat\u00E1rios padr\u00F5es:")), 1, 0);
  grid->addWidget(v_Addressees, 1, 1);
  grid->addWidget(v_Pick, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Assunto padr\u00E3o:")), 2, 0);
  grid->addWidget(v_Subject, 2, 1);
  grid->setColumnStretch(1, 1);
  v_Tabs->addTab(fileTab, QStringLiteral("Arquivo"));

  auto* optionsTab = new QWidget;
  auto* options = new QVBoxLayout(optionsTab);
  options->addWidget(new QLabel(QStringLiteral("Pasta a ser sugerida ao destinat\u00E1rio no momento da recep\u00E7\u00E3o:")));
  v_Folder = new QLineEdit;
  v_Folder->setObjectName("edDirDnloadDest");
  v_Folder->setMaxLength(80);
  v_Folder->installEventFilter(this);
  options->addWidget(v_Folder);
  v_Mandatory = new QCheckBox(QStringLiteral("Receber na pasta sugerida acima \u00E9 obrigat\u00F3rio."));
  v_Mandatory->setObjectName("ckDirDnloadObrigatorio");
  v_FixFolder = new QCheckBox(QStringLiteral("Sempre sugerir essa mesma pasta nos pr\u00F3ximos envios"));
  v_FixFolder->setObjectName("ckFixarDirDnload");
  options->addWidget(v_Mandatory);
  options->addWidget(v_FixFolder);
  options->addStretch(1);
  v_Tabs->addTab(optionsTab, QStringLiteral("Op\u00E7\u00F5es"));

  // Index 0 puts the tabs above everything the base window already placed in its layout.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, v_Tabs);

  connect(v_Browse, &QPushButton::clicked, this, &TfrListaTx::p_SelecionaArquivos);
  connect(v_Package, &QPushButton::clicked, this,
          [this] { p_PreparaPacote(v_Reference->currentText().toStdString()); });
  connect(v_Pick, &QPushButton::clicked, this, &TfrListaTx::pickAddressees);
  // textEdited fires only for user edits, so this setText does not call the lambda again. The
  // cursor is saved because setText moves it to the end.
  connect(v_Addressees, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int cursor = v_Addressees->cursorPosition();
    v_Addressees->setText(text.toUpper());
    v_Addressees->setCursorPosition(cursor);
  });
  connect(v_Reference, &QComboBox::editTextChanged, this, [this] { emit statusTextChanged(statusText()); });
  connect(v_Folder, &QLineEdit::textChanged, this, &TfrListaTx::updateFolderChecks);
  connect(v_FixFolder, &QCheckBox::toggled, this, &TfrListaTx::fixedFolderToggled);
  connect(v_Mandatory, &QCheckBox::toggled, this, [this] {
    // Changes made while v_Recurs is set come from field initialisation and must not be written
    // back to configuration.
    if (!v_Recurs && v_FixFolder->isChecked()) storeFixedFolder();
  });
}

void TfrListaTx::buildMenu() {
  v_Menu = new QMenu(this);
  v_Menu->setObjectName("pmLista");
  // Each entry's action is returned so it can be stored in an mn member, which p_AtualizaMenu
  // enables and disables.
  auto entry = [this](const QString& caption, auto slot) {
    QAction* a = v_Menu->addAction(caption);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  mnRemover = entry(QStringLiteral("&Remover da Caixa de Sa\u00EDda"), [this] { p_ExcluiItensMarcados(); });
  mnRemover->setShortcut(QKeySequence(Qt::Key_Delete));
  mnLimpar = entry(QStringLiteral("&Limpar Caixa de Sa\u00EDda"), [this] { p_LimpaCaixaSaida(); });
  mnClonar = entry(QStringLiteral("&Clonar"), [this] { p_Clonar(); });
  v_Menu->addSeparator();
  mnPropriedades = entry(QStringLiteral("Editar/alterar &Propriedades"), [this] { p_AlteraInfoTx(focusedRow()); });
  mnConteudoPacote =
      entry(QStringLiteral("&Mostrar conte\u00FAdo pacote..."), [this] { p_MostrarConteudoPacote(focusedRow()); });
  v_Menu->addSeparator();
  mnColar = entry(QStringLiteral("Co&lar"), [this] { p_ColarDoClipboard(); });
  v_Menu->addSeparator();
  // These three actions come from the base window; of them, only print is re-enabled by
  // p_AtualizaMenu.
  v_Menu->addAction(printAction());
  v_Menu->addAction(exportAction());
  v_Menu->addAction(copyAction());
}

void TfrListaTx::p_AtualizaMenu() {
  OutboxMenuInput input;
  input.listEnabled = lvArquivos()->isEnabled();
  input.rows = v_Rows->rowCount();
  input.focused = focusedRow();
  input.clipboardHasFiles = !localFiles(QApplication::clipboard()->mimeData()).empty();
  // outboxMenuState decides every enabled state from the rows and this snapshot of widget and
  // clipboard state.
  const OutboxMenuState s = outboxMenuState(*v_Rows, input);
  mnRemover->setEnabled(s.remove);
  mnClonar->setEnabled(s.clone);
  mnPropriedades->setEnabled(s.properties);
  mnLimpar->setEnabled(s.clear);
  mnColar->setEnabled(s.paste);
  mnConteudoPacote->setEnabled(s.packageContents);
  printAction()->setEnabled(s.print);
}

OutboxFiles TfrListaTx::files() const {
  ConfiguracaoCliente& config = v_Controller.config();
  OutboxFiles f;
  // The message folder is the configured one with its macros expanded.
  f.messageFolder = config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirMsgTx);
  f.listFile = v_ListFile;
  // The log callback holds a reference to the controller, not a copy.
  f.log = [&controller = v_Controller](const std::string& line) { controller.logs().p_LogErros(line); };
  return f;
}

bool TfrListaTx::mayInteract() const { return v_Controller.script().Interagir(); }

bool TfrListaTx::transactionRunning() const {
  // A transaction counts as running if the controller is busy or the engine flags one as
  // executing.
  return v_Controller.busy() || v_Controller.engine().transaction.v_ExecutandoTransacao;
}

// Gives nullopt when the list has no current item, and otherwise the model row behind the shown
// position.
std::optional<std::size_t> TfrListaTx::focusedRow() const {
  const QModelIndex current = lvArquivos()->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return tableModel().listRow(current.row());
}

// ---------------------------------------------------------------- main window

ChildListState TfrListaTx::listState() const {
  ChildListState state = ListChildWindow::listState();
  state.listEnabled = lvArquivos()->isEnabled();
  // Whether Send is possible depends on the transmitting flag, the number of marked rows and the
  // current reference text.
  state.outboxCanSend = p_HabilitacaoBtEnviar(v_Transmitting, v_Rows->marks().v_QtdMarcados(),
                                              v_Reference->currentText().toStdString());
  return state;
}

// Commands handled here return true; any other command goes to the base window.
bool TfrListaTx::perform(Command command) {
  switch (command) {
    case Command::AddButton: p_Adicionar(); return true;
    case Command::SendButton: p_TransmitirArquivos(false); return true;
    case Command::RemoveButton: p_ExcluiItensMarcados(); return true;
    case Command::PackageButton: p_PreparaPacote(v_Reference->currentText().toStdString()); return true;
    case Command::FileClone: p_Clonar(); return true;
    case Command::FileClearAll: p_LimpaCaixaSaida(); return true;
    case Command::FileProperties: p_AlteraInfoTx(focusedRow()); return true;
    case Command::EditPaste: p_ColarDoClipboard(); return true;
    default: return ListChildWindow::perform(command);
  }
}

bool TfrListaTx::request(ChildRequest request) {
  // Only ComposeMessage is served, and only when a compose service was supplied.
  if (request != ChildRequest::ComposeMessage || !v_Services.composeMessage) return false;
  v_Services.composeMessage();
  return true;
}

void TfrListaTx::setViewStyle(int style) {
  p_ModoExibirListView(style);
  // Stores viewMode() rather than style, so the key holds the mode the base actually applied.
  v_Controller.config().p_GravaChave("Geral", "ViewStyleSaidas", std::to_string(viewMode()));
}

// ---------------------------------------------------------------- fields

void TfrListaTx::p_InicializaCamposDoForm() {
  ConfiguracaoCliente& config = v_Controller.config();
  const OutboxFormFields f =
      velmar::p_InicializaCamposDoForm(config.v_RegCfgCliente, config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirPadraoTx));
  // v_Recurs stays set across the whole refill, so the check-box handlers neither ask for
  // confirmation nor save the folder.
  v_Recurs = true;
  v_Reference->clear();
  v_Reference->setEditText(qs(f.reference));
  // The reference list was just cleared, so single mode is restored to match.
  v_InclusaoMultipla = false;
  v_Subject->setText(qs(f.subject));
  v_Addressees->setText(qs(f.destinations));
  v_Folder->setText(qs(f.folder));
  v_Mandatory->setChecked(f.mandatory);
  v_FixFolder->setChecked(f.fixFolder);
  updateFolderChecks();
  v_Recurs = false;
}

void TfrListaTx::p_PreencheCamposLogado() {
  const TfrCliente& engine = v_Controller.engine();
  const DestinationField d = velmar::p_PreencheCamposLogado(engine.session.v_Logado, engine.session.v_RegRespLogon);
  // A non-empty user entry survives only while the field stays enabled; otherwise the logon text
  // replaces it.
  if (!d.enabled || v_Addressees->text().trimmed().isEmpty()) v_Addressees->setText(qs(d.text));
  v_Addressees->setEnabled(d.enabled);
  v_Addressees->setReadOnly(d.readOnly);
  v_Pick->setVisible(d.pickerVisible);
}

void TfrListaTx::p_AlteraCaptionForm() {
  const TfrCliente& engine = v_Controller.engine();
  const QString caption = qs(outboxCaption(engine.session.v_Logado, engine.session.v_RegLogonEnvia.v_CodUsr));
  setWindowTitle(caption);
  // Inside an MDI area the visible title belongs to the sub-window frame, so it is set there too.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(caption);
}

void TfrListaTx::updateFolderChecks() {
  // Only the enabled state follows the folder text; the checked states are left as they are.
  const bool enabled = suggestedFolderChecksEnabled(v_Folder->text().toStdString());
  v_Mandatory->setEnabled(enabled);
  v_FixFolder->setEnabled(enabled);
}

void TfrListaTx::fixedFolderToggled(bool on) {
  if (v_Recurs) return;
  // Turning the option on must be confirmed, while turning it off saves at once. Declining
  // unchecks the box under v_Recurs, so the nested toggled(false) returns at the top instead of
  // saving.
  if (on && !f_Pergunta("Confirma que a pasta informada ser\u00E1 sempre sugerida aos destinat\u00E1rios dos arquivos "
                        "em todo envio daqui por diante?",
                        c_TituloAtencao)) {
    v_Recurs = true;
    v_FixFolder->setChecked(false);
    v_Recurs = false;
    return;
  }
  storeFixedFolder();
}

void TfrListaTx::storeFixedFolder() {
  ConfiguracaoCliente& config = v_Controller.config();
  T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  cfg.v_FixarDirDnLoadRemoto = v_FixFolder->isChecked();
  cfg.v_DirDnloadRemoto = v_Folder->text().toStdString();
  cfg.v_DirDnloadobrigatorio = v_Mandatory->isChecked();
  // Writes the three fields into the configuration record and persists them. This runs on uncheck
  // too, which stores the flag as false.
  config.p_GravaFixarDirDnloadRemoto();
}

bool TfrListaTx::destinationKey(QKeyEvent* key) {
  DestinationKey kind = DestinationKey::Character;
  char32_t character = 0;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    kind = DestinationKey::Enter;
  } else if (key->key() == Qt::Key_B && (key->modifiers() & Qt::ControlModifier)) {
    kind = DestinationKey::CtrlB;
  } else {
    const QString text = key->text();
    // Keys with no single character of text, such as arrows or function keys, return false so the
    // line edit handles them.
    if (text.size() != 1) return false;
    character = text.at(0).unicode();
  }
  const DestinationKeyAction action = destinationKeyAction(v_Addressees->text().toStdString(), kind, character);
  using K = DestinationKeyAction::Kind;
  switch (action.kind) {
    case K::Pass: return false;
    case K::Insert:
      // On a read-only field the text is left alone, but the key is still consumed.
      if (!v_Addressees->isReadOnly()) v_Addressees->insert(qs(action.text));
      return true;
    case K::Replace:
      if (!v_Addressees->isReadOnly()) v_Addressees->setText(qs(action.text));
      return true;
    case K::Swallow: return true;
    case K::Add: p_Adicionar(); return true;
    case K::Pick: pickAddressees(); return true;
  }
  return false;
}

void TfrListaTx::pickAddressees() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  // A hidden picker button also blocks Ctrl+B, so the logon state that hides the button disables
  // both ways of picking.
  if (!v_Services.pickAddressees || !v_Pick->isVisible()) return;
  if (const std::optional<std::string> chosen = v_Services.pickAddressees(v_Addressees->text().toStdString()))
    v_Addressees->setText(qs(*chosen));
}

// ---------------------------------------------------------------- adding

OutboxAddition TfrListaTx::addition(const std::string& reference) const {
  // Callers pass an empty reference when adding a selection or a package, which carry their own
  // files.
  return f_AdicaoPadrao(v_Controller.config().v_RegCfgCliente, reference, v_Subject->text().toStdString(),
                        v_Mandatory->isChecked(), v_Folder->text().toStdString(),
                        v_Addressees->text().toStdString());
}

OutboxAdditionResult TfrListaTx::adding(const std::function<OutboxAdditionResult()>& add) {
  // The list is disabled and the wait cursor shown only for the duration of add.
  lvArquivos()->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  OutboxAdditionResult result = add();
  QApplication::restoreOverrideCursor();
  lvArquivos()->setEnabled(true);
  return result;
}

void TfrListaTx::afterAddition(const OutboxAdditionResult& result) {
  // A package request ends here: the reference goes into the field and package preparation opens
  // instead of any row editing.
  if (result.v_PedidoPacote) {
    v_Reference->setEditText(qs(result.v_Referencia));
    p_PreparaPacote(result.v_Referencia);
    return;
  }
  // Each new row left without addressees opens the properties dialog in turn.
  for (std::size_t row : result.v_LinhasSemDestinatario) p_AlteraInfoTx(row);
  if (result.v_InicializaCampos) p_InicializaCamposDoForm();
  // In multiple mode the field keeps the remaining selection, so the core's suggested reference
  // text is not applied.
  if (!result.v_CampoReferencia.empty() && !v_InclusaoMultipla) {
    v_Reference->clear();
    v_Reference->setEditText(qs(result.v_CampoReferencia));
  }
}

void TfrListaTx::p_Adicionar() {
  OutboxAdditionResult result;
  if (v_InclusaoMultipla) {
    std::vector<std::string> selection;
    for (int i = 0; i < v_Reference->count(); ++i) selection.push_back(v_Reference->itemText(i).toStdString());
    // The selection is passed by reference; whatever p_AdicionaSelecao leaves in it is put back as
    // the combo's items below.
    result = adding([&] { return p_AdicionaSelecao(*v_AddHost, selection, addition({})); });
    // What a package request left of the selection stays in the field.
    v_Reference->clear();
    for (const std::string& item : selection) v_Reference->addItem(qs(item));
    // Multiple mode stays on only while items remain. When none remain, the reference rewrite is
    // dropped so the field is simply cleared.
    v_InclusaoMultipla = !selection.empty();
    if (!v_InclusaoMultipla) result.v_CampoReferencia.clear();
  } else {
    const OutboxAddition a = addition(v_Reference->currentText().toStdString());
    result = adding([&] { return velmar::p_Adicionar(*v_AddHost, a); });
    // When nothing was tried because the reference is empty after f_Texto, focus goes back to the
    // reference field.
    if (result.v_NaoTentado && f_Texto(a.v_Referencia).empty()) v_Reference->setFocus();
  }
  afterAddition(result);
}

// Each dropped file is added on its own with the current defaults. Unlike p_Adicionar, the
// reference field is never touched and no field re-initialisation follows.
void TfrListaTx::p_DropArquivo(const std::vector<std::string>& dropped) {
  for (const std::string& file : dropped) {
    const OutboxAddition a = addition(file);
    const OutboxAdditionResult result = adding([&] { return p_AdicionaReferencia(*v_AddHost, a); });
    for (std::size_t row : result.v_LinhasSemDestinatario) p_AlteraInfoTx(row);
    if (result.v_PedidoPacote) p_PreparaPacote(result.v_Referencia);
  }
}

void TfrListaTx::p_ColarDoClipboard() { p_DropArquivo(localFiles(QApplication::clipboard()->mimeData())); }

void TfrListaTx::p_PreparaPacote(const std::string& reference) {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  if (!v_Services.preparePackage) return;
  const OutboxModel& rows = *v_Rows;
  const std::optional<PreparedPackage> package = v_Services.preparePackage(
      reference, [&rows](const std::string& name) { return f_PacoteEmUso(rows, name); });
  // Nothing happens when the service gives no package.
  if (!package) return;
  const OutboxAddition defaults = addition({});
  afterAddition(adding([&] { return p_AdicionaPacote(*v_AddHost, *package, defaults); }));
}

void TfrListaTx::p_SelecionaArquivos() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  ConfiguracaoCliente& config = v_Controller.config();
  // The configured default send folder is tried first, and the folder of the current reference
  // text only when that is empty.
  QString start = qs(config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirPadraoTx));
  if (start.isEmpty()) start = QFileInfo(v_Reference->currentText()).path();
  QFileDialog dialog(this, QStringLiteral("Arquivo ou Refer\u00EAncia"), start);
  dialog.setNameFilters({QStringLiteral("Todos os Arquivos (*)"), QStringLiteral("Documentos do Word (*.doc)"),
                         QStringLiteral("Arquivos de Lote (*.bat)")});
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  {
    ModalScope scope(&dialog);
    // The modal scope ends before the chosen files are processed.
    if (dialog.exec() != QDialog::Accepted) return;
  }
  p_ReferenciasEscolhidas(dialog.selectedFiles());
}

void TfrListaTx::p_ReferenciasEscolhidas(const QStringList& chosen) {
  if (chosen.isEmpty()) return;
  v_Reference->clear();
  // One file goes in as plain edit text in single mode. Several become combo items in multiple
  // mode, which p_Adicionar then reads item by item.
  if (chosen.size() == 1) {
    v_Reference->setEditText(chosen.front());
    v_InclusaoMultipla = false;
  } else {
    v_Reference->addItems(chosen);
    v_Reference->setCurrentIndex(0);
    v_InclusaoMultipla = true;
  }
  // With v_AdicSelTx set in the configuration, the choice is added to the outbox at once.
  if (v_Controller.config().v_RegCfgCliente.v_AdicSelTx) p_Adicionar();
}

// ---------------------------------------------------------------- rows

void TfrListaTx::p_ExcluiItensMarcados() {
  // Rows are not removed while a transmission is in progress.
  if (v_Transmitting) return;
  velmar::p_ExcluiItensMarcados(*v_Rows, files());
}

void TfrListaTx::p_LimpaCaixaSaida() {
  if (v_Transmitting) return;
  velmar::p_LimpaCaixaSaida(*v_Rows, files());
}

void TfrListaTx::p_Clonar() {
  // The list focuses the copy only when cloning produced one.
  if (const std::optional<std::size_t> copy = velmar::p_Clonar(*v_Rows, focusedRow())) focusRow(*copy);
}

bool TfrListaTx::p_AlteraInfoTx(std::optional<std::size_t> row) {
  // A missing or out-of-range row does nothing and returns false.
  if (!row || *row >= v_Rows->rowCount()) return false;
  // Composed-message rows open in the message editor when that service exists; otherwise they get
  // the plain properties dialog.
  if (isComposedMessage(v_Rows->row(*row), files().messageFolder) && v_Services.editMessage) {
    v_Services.editMessage(*row);
    return true;
  }
  const TfrCliente& engine = v_Controller.engine();
  const bool logged = engine.session.v_Logado;
  const T_RespLogonOk& logon = engine.session.v_RegRespLogon;
  // Addressees are editable when no one is logged in or when the logon response sets
  // v_ArvoreUserDestino; the default addressee applies only while logged in.
  const bool editable = !logged || logon.v_ArvoreUserDestino;
  TfrAltInfoTx::Picker picker;
  if (v_Services.pickAddressees) picker = v_Services.pickAddressees;
  TfrAltInfoTx dialog(propertiesOf(v_Rows->row(*row), logged ? logon.v_UserDestPadrao : std::string()), editable,
                      picker, this);
  {
    ModalScope scope(&dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  // The change is made on a copy and stored with setRow, so the model sees one whole-row update.
  OutboxRow changed = v_Rows->row(*row);
  applyProperties(changed, dialog.properties());
  v_Rows->setRow(*row, std::move(changed));
  return true;
}

void TfrListaTx::p_MostrarConteudoPacote(std::optional<std::size_t> row) {
  if (!row || *row >= v_Rows->rowCount()) return;
  const OutboxRow& r = v_Rows->row(*row);
  if (!isPackageRow(r)) {
    p_Aviso(c_MsgNaoEhPacote);
    return;
  }
  if (v_Services.showPackageContents) v_Services.showPackageContents(r);
}

// ---------------------------------------------------------------- transmission

void TfrListaTx::p_TransmitirArquivos(bool v_MsgOffLine) {
  // Starting is refused with a beep while a transaction or a transmission is already running.
  if (transactionRunning() || v_Transmitting) {
    QApplication::beep();
    return;
  }
  v_Transmission->p_TransmitirArquivos(v_MsgOffLine);
  emit statusTextChanged(statusText());
}

void TfrListaTx::addReferenceBeforeSending(bool anyMarked) {
  const std::string reference = f_Texto(v_Reference->currentText().toStdString());
  if (reference.empty()) return;
  // Confirmation is asked only when the list already has rows and the session may interact;
  // otherwise the reference is added without asking.
  if (v_Rows->rowCount() > 0 && mayInteract() &&
      !f_Pergunta("Deseja adicionar na caixa de sa\u00EDda a refer\u00EAncia \"" + reference +
                      "\", para em seguida executar a transmiss\u00E3o" +
                      (anyMarked ? " juntamente com todos os arquivos selecionados" : "") + "?",
                  "Por favor, Confirme"))
    return;
  p_Adicionar();
}

// The default addressees are given in normalised form, not as typed.
std::string TfrListaTx::defaultAddressees() { return f_NormalizaDestinatarios(v_Addressees->text().toStdString()); }

std::string TfrListaTx::defaultSubject() { return v_Subject->text().toStdString(); }

void TfrListaTx::setTransmitting(bool on) {
  v_Transmitting = on;
  // The input bar and both views are locked for the whole transmission.
  v_Tabs->setEnabled(!on);
  lvArquivos()->setEnabled(!on);
  iconView()->setEnabled(!on);
  if (auto* main = qobject_cast<TfrmPrincVelmarCl*>(window())) main->p_EnableControles(!on, 1);
}

void TfrListaTx::showStatus(const std::string& text) { emit statusTextChanged(qs(text)); }

void TfrListaTx::focusRow(std::size_t row) {
  const std::vector<std::size_t>& order = tableModel().order();
  // A linear search over the shown order; a row that is not shown leaves the focus unchanged.
  for (std::size_t shown = 0; shown < order.size(); ++shown) {
    if (order[shown] != row) continue;
    const QModelIndex index = tableModel().index(static_cast<int>(shown), 0);
    lvArquivos()->setCurrentIndex(index);
    lvArquivos()->scrollTo(index);
    return;
  }
}

bool TfrListaTx::editProperties(std::size_t row) { return p_AlteraInfoTx(row); }

void TfrListaTx::showLogonDialog() {
  if (v_Services.logonDialog) v_Services.logonDialog();
  // The fields and the caption are refreshed whether or not a logon dialog was shown.
  p_PreencheCamposLogado();
  p_AlteraCaptionForm();
}

ProtocolActivation TfrListaTx::activateProtocol(std::size_t, const std::string&) {
  // No protocol form in this program yet: a row that needs one is not
  // activated, as in a headless run.
  return {};
}

void TfrListaTx::printProtocol(const std::string&) {}

WaitNotice* TfrListaTx::waitNotice() { return v_Wait; }

TBotaoCancelar* TfrListaTx::cancelControl() {
  // Gives null when no cancel-control service was supplied.
  return v_Services.cancelControl ? v_Services.cancelControl() : nullptr;
}

void TfrListaTx::showReceipts(int receipts) {
  if (v_Services.showReceipts) v_Services.showReceipts(receipts);
}

void TfrListaTx::queryInboxNow() {
  if (v_Services.queryInboxNow) v_Services.queryInboxNow();
}

// ---------------------------------------------------------------- events

bool TfrListaTx::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == v_Addressees) {
    // Keys that destinationKey consumes never reach the line edit.
    if (type == QEvent::KeyPress && destinationKey(static_cast<QKeyEvent*>(event))) return true;
    // Leaving the addressees empty refills them from the logon state.
    if (type == QEvent::FocusOut && v_Addressees->text().trimmed().isEmpty()) p_PreencheCamposLogado();
  } else if (watched == v_Folder) {
    // While the folder is fixed, each edit is saved when the field loses focus.
    if (type == QEvent::FocusOut && v_FixFolder->isChecked()) storeFixedFolder();
  } else if (watched == lvArquivos() && type == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    p_ExcluiItensMarcados();
    return true;
  } else if (watched == lvArquivos()->viewport()) {
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      // Drags are accepted only when they carry local files and no transmission is running; all
      // other drags go on to the base filter.
      if (!localFiles(drag->mimeData()).empty() && !v_Transmitting) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (type == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> dropped = localFiles(drop->mimeData());
      if (!dropped.empty() && !v_Transmitting) {
        drop->acceptProposedAction();
        p_DropArquivo(dropped);
        return true;
      }
    }
  }
  return ListChildWindow::eventFilter(watched, event);
}

QSize TfrListaTx::sizeHint() const { return {820, 480}; }

void TfrListaTx::showEvent(QShowEvent* event) {
  ListChildWindow::showEvent(event);
  p_AlteraCaptionForm();
  // Focus goes to the reference each time the window is shown.
  v_Reference->setFocus();
  // The script timer: once, a second after the first showing, when a
  // script drives the outbox.
  if (!v_PrimeiraVez) {
    v_PrimeiraVez = true;
    if (v_Controller.script().v_Ativo) QTimer::singleShot(1000, this, &TfrListaTx::tmScriptTimer);
  }
}

void TfrListaTx::tmScriptTimer() {
  const ScriptTransmissionResult result = p_TransmissaoScript(*v_Transmission, *v_AddHost);
  // When the script did not run, the window and its fields stay as they are.
  if (!result.ran) return;
  if (result.closeWindow) {
    // Inside an MDI area the frame is closed, so the sub-window goes away along with this widget.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
    else close();
    return;
  }
  // After a run that keeps the window open, the input fields go back to their defaults.
  p_InicializaCamposDoForm();
}

void TfrListaTx::closeEvent(QCloseEvent* event) {
  const bool interact = mayInteract();
  // outboxCloseStep picks refusing, asking to send marked rows first, or closing, from the
  // transmitting flag, the interaction mode and the number of marked rows.
  switch (outboxCloseStep(v_Transmitting, interact, v_Rows->marks().v_QtdMarcados())) {
    case OutboxCloseStep::Refuse: event->ignore(); return;
    case OutboxCloseStep::AskToSend:
      if (f_Pergunta(c_MsgFechaComMarcados, c_TituloFechaComMarcados)) {
        event->ignore();
        // The close is cancelled, and the zero-delay timer starts sending once the close event has
        // returned.
        QTimer::singleShot(0, this, [this] { p_TransmitirArquivos(false); });
        return;
      }
      break;
    case OutboxCloseStep::Close: break;
  }
  // The outbox core closes the list with the current files and interaction mode before the base
  // window closes.
  p_FechaCaixaSaida(*v_Rows, files(), interact);
  // A script's outbox section ends with the window.
  if (auto* main = qobject_cast<TfrmPrincVelmarCl*>(window())) main->v_ExecutandoScriptTx = false;
  ListChildWindow::closeEvent(event);
}

}  // namespace velmar
