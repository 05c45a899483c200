#include "gui/inbox_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "common/message_box.h"
#include "common/utf8_text.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "gui/list_table_model.h"
#include "gui/purge_filter_dialog.h"
#include "mailboxes/child_windows.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/modal_dialog_flag.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QDate qDate(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  return t ? QDate(t->year, t->month, t->day) : QDate::currentDate();
}

QTime qTime(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  return t ? QTime(t->hour, t->minute, t->second) : QTime(0, 0);
}

TDateTime dayOf(const QDate& d) {
  CivilTime t;
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  return encodeDateTime(t).value_or(0);
}

TDateTime timeOf(const QTime& time) {
  return (time.hour() * 3600.0 + time.minute() * 60.0 + time.second()) / 86400.0;
}

QComboBox* comboOf(const char* name, std::initializer_list<const char*> items) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  for (const char* item : items) c->addItem(QString::fromUtf8(item));
  return c;
}

QLineEdit* editOf(const char* name, int maxLength = 0) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QPushButton* pickerOf(const char* name) {
  auto* b = new QPushButton(QStringLiteral("..."));
  b->setObjectName(name);
  b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  return b;
}

}  // namespace

TfrListaRx::TfrListaRx(SessionController& controller, InboxWindowServices services, QWidget* parent)
    : TfrListaRx(controller, std::move(services), std::make_shared<InboxModel>(), parent) {}

TfrListaRx::TfrListaRx(SessionController& controller, InboxWindowServices services, std::shared_ptr<InboxModel> rows,
                       QWidget* parent)
    : ListChildWindow(ChildKind::Inbox, rows, parent),
      v_Controller(controller),
      v_Rows(std::move(rows)),
      v_Services(std::move(services)) {
  setObjectName("TfrListaRx");
  setWindowTitle(qs(std::string(childWindow(ChildKind::Inbox).caption)));
  buildFilterBar();
  buildWaitPanel();
  lvArquivos()->installEventFilter(this);
  // A removed row does not stay marked, whatever marked it.
  connect(&tableModel(), &ListTableModel::marksChanged, this, [this] { v_Rows->unmarkRemoved(); });

  ConfiguracaoCliente& config = v_Controller.config();
  p_ModoExibirListView(inboxViewStyle(config.f_LeChave("Geral", "ViewStyleEntradas")));
  p_InicializaFormRx();
  connect(&v_Controller, &SessionController::logonChanged, this, [this](bool logged) {
    if (logged) p_InicializaFormRx();
  });
}

TfrListaRx::~TfrListaRx() = default;

std::string TfrListaRx::f_NomeRelatListaArq() const { return std::string(childWindow(ChildKind::Inbox).caption); }

QSize TfrListaRx::sizeHint() const { return {900, 560}; }

// ---------------------------------------------------------------- layout

void TfrListaRx::buildFilterBar() {
  v_FilterBar = new QWidget;
  v_FilterBar->setObjectName("pnFiltros");
  auto* bar = new QVBoxLayout(v_FilterBar);
  bar->setContentsMargins(0, 0, 0, 0);
  v_Tabs = new QTabWidget;
  v_Tabs->setObjectName("pcFiltros");
  v_Tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  // Tab 1: date, sender, destination, states.
  auto* first = new QWidget;
  auto* g = new QGridLayout(first);
  v_FlagData = comboOf("cbFlagData", {"= Igual", "< Menor", "  <= ", "  >=", "> Maior", "Diferente", "Qualquer", "Entre"});
  v_DataRef = new QDateEdit;
  v_DataRef->setObjectName("dtpDataRef");
  v_DataRef->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  v_DataRef->setCalendarPopup(true);
  v_HoraEntrada = new QTimeEdit;
  v_HoraEntrada->setObjectName("dtpHoraEntrada");
  v_HoraEntrada->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  v_UsaHora = new QCheckBox(QStringLiteral("Usar hor\u00E1rio no filtro"));
  v_UsaHora->setObjectName("ckHoraEntrada");
  v_DataRefFinal = new QDateEdit;
  v_DataRefFinal->setObjectName("dtpDataRefFinal");
  v_DataRefFinal->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  v_DataRefFinal->setCalendarPopup(true);
  v_HoraEntradaFinal = new QTimeEdit;
  v_HoraEntradaFinal->setObjectName("dtpHoraEntradaFinal");
  v_HoraEntradaFinal->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  v_Origem = editOf("edOrigem", 25);
  v_PickOrigem = pickerOf("btOrigem");
  v_Destino = editOf("edDestino", 25);
  v_PickDestino = pickerOf("btDestino");
  v_Status = comboOf("cbStatus", {"Qualquer situa\u00E7\u00E3o", "J\u00C1 tenha RECEBIDO ", "N\u00C3O tenha recebido",
                                  "Liberou sem receber"});
  v_StatusDest = comboOf("cbStatusDestinatario", {"Qualquer", "J\u00E1 Recebidos", "N\u00E3o Recebidos"});
  g->addWidget(new QLabel(QStringLiteral("Que a Data de Envio seja")), 0, 0);
  g->addWidget(v_FlagData, 0, 1);
  g->addWidget(v_DataRef, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Hor\u00E1rio de envio")), 0, 3);
  g->addWidget(v_HoraEntrada, 0, 4);
  g->addWidget(v_UsaHora, 0, 5);
  g->addWidget(new QLabel(QStringLiteral("Data final pesquisa intervalo")), 1, 1);
  g->addWidget(v_DataRefFinal, 1, 2);
  g->addWidget(v_HoraEntradaFinal, 1, 4);
  g->addWidget(new QLabel(QStringLiteral("Que foi(ram) enviado(s) por")), 2, 0);
  auto* origem = new QHBoxLayout;
  origem->addWidget(v_Origem);
  origem->addWidget(v_PickOrigem);
  g->addLayout(origem, 2, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Que o Usu\u00E1rio corrente")), 2, 3);
  g->addWidget(v_Status, 2, 4, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Que o Destinat\u00E1rio seja")), 3, 0);
  auto* destino = new QHBoxLayout;
  destino->addWidget(v_Destino);
  destino->addWidget(v_PickDestino);
  g->addLayout(destino, 3, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Situa\u00E7\u00E3o (pelo destinat\u00E1rio)")), 3, 3);
  g->addWidget(v_StatusDest, 3, 4, 1, 2);
  g->setColumnStretch(6, 1);
  v_Tabs->addTab(first, QStringLiteral("Mostrar Arquivo(s) filtrado(s) pelos seguintes crit\u00E9rios"));

  // Tab 2: the file itself.
  auto* second = new QWidget;
  auto* g2 = new QGridLayout(second);
  v_RefArquivo = editOf("edRefArquivo", 40);
  v_Isn = editOf("edIsn", 10);
  v_NumControle = editOf("edNumControlE", 10);
  v_Assunto = editOf("edAssunto", 50);
  const auto* numbers = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  v_Isn->setValidator(numbers);
  v_NumControle->setValidator(numbers);
  g2->addWidget(new QLabel(QStringLiteral("Refer\u00EAncia arquivos")), 0, 0);
  g2->addWidget(v_RefArquivo, 0, 1);
  g2->addWidget(new QLabel(QStringLiteral("Chave arquivo (ISN)")), 0, 2);
  g2->addWidget(v_Isn, 0, 3);
  g2->addWidget(new QLabel(QStringLiteral("Assunto")), 1, 0);
  g2->addWidget(v_Assunto, 1, 1);
  g2->addWidget(new QLabel(QStringLiteral("N\u00FAmero controle")), 1, 2);
  g2->addWidget(v_NumControle, 1, 3);
  g2->setColumnStretch(1, 1);
  g2->setRowStretch(2, 1);
  v_Tabs->addTab(second, QStringLiteral("Mais filtros"));

  // Tab 3: kind, size, old and purged files.
  auto* third = new QWidget;
  auto* g3 = new QGridLayout(third);
  v_TipoArq = comboOf("cbTipoArqCons", {"Qualquer", "Somente Recibos ", "Exceto Recibos"});
  v_TamMin = editOf("edTamMin", 19);
  v_TamMax = editOf("edTamMax", 19);
  v_TamMin->setValidator(numbers);
  v_TamMax->setValidator(numbers);
  v_Expurgo = new QCheckBox(QStringLiteral("Em expurgo"));
  v_Expurgo->setObjectName("ckPesquisaExpurgo");
  v_Historico = new QCheckBox(QStringLiteral("Antigos"));
  v_Historico->setObjectName("ckPesquisaHistorico");
  v_PurgeButton = new QPushButton(QStringLiteral("Filtros de expurgo..."));
  v_PurgeButton->setObjectName("btFiltrosExpurgo");
  g3->addWidget(new QLabel(QStringLiteral("Tipo de arquivos")), 0, 0);
  g3->addWidget(v_TipoArq, 0, 1);
  g3->addWidget(new QLabel(QStringLiteral("Tamanho m\u00EDnimo")), 1, 0);
  g3->addWidget(v_TamMin, 1, 1);
  g3->addWidget(new QLabel(QStringLiteral("Tamanho m\u00E1ximo")), 1, 2);
  g3->addWidget(v_TamMax, 1, 3);
  g3->addWidget(v_Historico, 0, 2);
  g3->addWidget(v_Expurgo, 0, 3);
  g3->addWidget(v_PurgeButton, 0, 4);
  g3->setColumnStretch(5, 1);
  g3->setRowStretch(2, 1);
  v_Tabs->addTab(third, QStringLiteral("Mais filtros"));

  // Tab 4: the role user.
  auto* fourth = new QWidget;
  auto* g4 = new QGridLayout(fourth);
  v_RoleGroup = fourth;
  v_UsuarioLogon = editOf("edUsuarioLogon", 25);
  g4->addWidget(new QLabel(QStringLiteral("Fazer o papel do usu\u00E1rio")), 0, 0);
  g4->addWidget(v_UsuarioLogon, 0, 1);
  g4->setColumnStretch(2, 1);
  g4->setRowStretch(1, 1);
  v_Tabs->addTab(fourth, QStringLiteral("Mais filtros"));
  bar->addWidget(v_Tabs);

  // The folder panel.
  v_FolderPanel = new QWidget;
  v_FolderPanel->setObjectName("pnDiretorio");
  auto* folder = new QHBoxLayout(v_FolderPanel);
  folder->setContentsMargins(4, 0, 4, 0);
  v_Diretorio = editOf("edDiretorio", 255);
  v_Diretorio->installEventFilter(this);
  folder->addWidget(new QLabel(QStringLiteral("Pasta destino:")));
  folder->addWidget(v_Diretorio, 1);
  bar->addWidget(v_FolderPanel);

  // Top or bottom of the list (BarraFiltrosRxAlinhamento).
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (filterBarAlignment(v_Controller.config().f_LeChave("Geral", "BarraFiltrosRxAlinhamento")) == 2)
    layout->addWidget(v_FilterBar);
  else
    layout->insertWidget(0, v_FilterBar);

  connect(v_FlagData, &QComboBox::currentIndexChanged, this, &TfrListaRx::updateEnabling);
  connect(v_Destino, &QLineEdit::textChanged, this, &TfrListaRx::updateEnabling);
  connect(v_Expurgo, &QCheckBox::toggled, this, [this](bool on) {
    if (on) v_Historico->setChecked(false);
    updateEnabling();
  });
  connect(v_Historico, &QCheckBox::toggled, this, [this](bool on) {
    if (on) v_Expurgo->setChecked(false);
  });
  connect(v_PurgeButton, &QPushButton::clicked, this, &TfrListaRx::p_FiltrosExpurgo);
  connect(v_PickOrigem, &QPushButton::clicked, this, &TfrListaRx::pickSender);
  connect(v_PickDestino, &QPushButton::clicked, this, &TfrListaRx::pickDestination);
  v_Origem->installEventFilter(this);
  v_Destino->installEventFilter(this);
  connect(v_Origem, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

void TfrListaRx::buildWaitPanel() {
  v_WaitPanel = new QFrame(this);
  v_WaitPanel->setObjectName("pnAguarde");
  v_WaitPanel->setFrameShape(QFrame::Panel);
  v_WaitPanel->setFrameShadow(QFrame::Raised);
  v_WaitPanel->setAutoFillBackground(true);
  auto* l = new QVBoxLayout(v_WaitPanel);
  auto* text = new QLabel(QStringLiteral("Por favor, aguarde..."));
  text->setAlignment(Qt::AlignCenter);
  v_WaitCancel = new QPushButton(QStringLiteral("Cancelar"));
  v_WaitCancel->setObjectName("btCancelar");
  l->addWidget(text);
  l->addWidget(v_WaitCancel, 0, Qt::AlignCenter);
  v_WaitPanel->adjustSize();
  v_WaitPanel->hide();
  connect(v_WaitCancel, &QPushButton::clicked, this, [this] { v_Controller.cancel(); });
}

// ---------------------------------------------------------------- fields

std::string TfrListaRx::currentUser() const {
  return v_Controller.engine().session.v_RegLogonEnvia.v_CodUsr;
}

void TfrListaRx::p_InicializaFormRx() {
  ConfiguracaoCliente& config = v_Controller.config();
  const T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  const TDateTime now = nowDateTime();
  setFields(initialInboxFilters(cfg, v_Controller.engine().session.v_RegRespLogon, currentUser(),
                                config.f_ExpandeMacros(cfg.v_DirPadraoRx), now));
  v_Purge = initialPurgeFilter(now);
  v_Tabs->setCurrentIndex(0);
  applyFieldRights();
}

void TfrListaRx::applyFieldRights() {
  const InboxFieldRights r = inboxFieldRights(v_Controller.engine().session.v_RegRespLogon);
  v_Origem->setReadOnly(!r.senderEditable);
  v_PickOrigem->setVisible(r.senderEditable);
  v_Destino->setReadOnly(!r.destinationEditable);
  v_PickDestino->setVisible(r.destinationEditable);
  v_UsuarioLogon->setReadOnly(!r.roleEditable);
  v_Expurgo->setEnabled(r.purgeQueryAllowed);
  updateEnabling();
}

void TfrListaRx::updateEnabling() {
  const bool between = v_FlagData->currentIndex() == 7;
  v_DataRef->setEnabled(v_FlagData->currentIndex() != 6);
  v_DataRefFinal->setEnabled(between);
  v_HoraEntradaFinal->setEnabled(between);
  v_StatusDest->setEnabled(addresseeStateEnabled(v_Destino->text().toStdString(), currentUser()));
  v_PurgeButton->setEnabled(v_Expurgo->isChecked());
}

InboxFilterFields TfrListaRx::fields() const {
  InboxFilterFields f;
  f.v_FlagData = static_cast<std::uint8_t>(std::max(0, v_FlagData->currentIndex()));
  f.v_DataRef = dayOf(v_DataRef->date());
  f.v_HoraEntrada = timeOf(v_HoraEntrada->time());
  f.v_UsaHora = v_UsaHora->isChecked();
  f.v_DataRefFinal = dayOf(v_DataRefFinal->date());
  f.v_HoraEntradaFinal = timeOf(v_HoraEntradaFinal->time());
  f.v_Origem = v_Origem->text().toStdString();
  f.v_Destino = v_Destino->text().toStdString();
  f.v_Status = static_cast<std::uint8_t>(std::max(0, v_Status->currentIndex()));
  f.v_StatusDestinatario = static_cast<std::uint8_t>(std::max(0, v_StatusDest->currentIndex()));
  f.v_RefArquivo = v_RefArquivo->text().toStdString();
  f.v_Isn = v_Isn->text().toStdString();
  f.v_NumControle = v_NumControle->text().toStdString();
  f.v_Assunto = v_Assunto->text().toStdString();
  f.v_TipoArqCons = static_cast<std::uint8_t>(std::max(0, v_TipoArq->currentIndex()));
  f.v_TamMin = v_TamMin->text().toStdString();
  f.v_TamMax = v_TamMax->text().toStdString();
  f.v_UsuarioLogon = v_UsuarioLogon->text().toStdString();
  f.v_Expurgo = v_Expurgo->isChecked();
  f.v_Historico = v_Historico->isChecked();
  f.v_Diretorio = v_Diretorio->text().toStdString();
  return f;
}

void TfrListaRx::setFields(const InboxFilterFields& f) {
  v_FlagData->setCurrentIndex(f.v_FlagData);
  v_DataRef->setDate(qDate(f.v_DataRef));
  v_HoraEntrada->setTime(qTime(f.v_HoraEntrada));
  v_UsaHora->setChecked(f.v_UsaHora);
  v_DataRefFinal->setDate(qDate(f.v_DataRefFinal));
  v_HoraEntradaFinal->setTime(qTime(f.v_HoraEntradaFinal));
  v_Origem->setText(qs(f.v_Origem));
  v_Destino->setText(qs(f.v_Destino));
  v_Status->setCurrentIndex(f.v_Status);
  v_StatusDest->setCurrentIndex(f.v_StatusDestinatario);
  v_RefArquivo->setText(qs(f.v_RefArquivo));
  v_Isn->setText(qs(f.v_Isn));
  v_NumControle->setText(qs(f.v_NumControle));
  v_Assunto->setText(qs(f.v_Assunto));
  v_TipoArq->setCurrentIndex(f.v_TipoArqCons);
  v_TamMin->setText(qs(f.v_TamMin));
  v_TamMax->setText(qs(f.v_TamMax));
  v_UsuarioLogon->setText(qs(f.v_UsuarioLogon));
  v_Expurgo->setChecked(f.v_Expurgo);
  v_Historico->setChecked(f.v_Historico);
  v_Diretorio->setText(qs(f.v_Diretorio));
  v_SalvaDiretorio = f.v_Diretorio;
  updateEnabling();
}

bool TfrListaRx::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvArquivos() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      p_ReceberArquivos();
      return true;
    }
  }
  if (watched == v_Destino && event->type() == QEvent::KeyPress && !v_Destino->isReadOnly()) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() == 1) {
      const std::optional<std::string> text =
          destinationKeyText(v_Destino->text().toStdString(), typed.at(0).toLatin1());
      if (text) {
        v_Destino->setText(qs(*text));
        return true;
      }
    }
  }
  if (watched == v_Origem && event->type() == QEvent::KeyPress && !v_Origem->isReadOnly() &&
      static_cast<QKeyEvent*>(event)->text() == QStringLiteral(" ")) {
    v_Origem->setText(qs(senderFieldText("")));
    return true;
  }
  if (event->type() == QEvent::FocusOut) {
    if (watched == v_Diretorio) folderLeft();
    if (watched == v_Destino) v_Destino->setText(qs(destinationOnLeave(v_Destino->text().toStdString(), currentUser())));
    if (watched == v_Origem) v_Origem->setText(qs(senderFieldText(v_Origem->text().toStdString())));
  }
  return ListChildWindow::eventFilter(watched, event);
}

void TfrListaRx::folderLeft() {
  const std::optional<std::string> folder = receptionFolderOnLeave(v_Diretorio->text().toStdString());
  if (!folder) {
    QApplication::beep();
    v_Diretorio->setText(qs(v_SalvaDiretorio));
    return;
  }
  v_Diretorio->setText(qs(*folder));
  if (*folder != v_SalvaDiretorio) {
    v_SalvaDiretorio = *folder;
    v_Controller.config().v_RegCfgCliente.v_DirPadraoRx = *folder;
  }
}

void TfrListaRx::pickSender() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  if (!v_Services.pickSender) return;
  const ModalDialogGuard modal;
  if (const std::optional<std::string> chosen = v_Services.pickSender(false)) v_Origem->setText(qs(pickedSender(*chosen)));
}

void TfrListaRx::pickDestination() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  if (!v_Services.pickDestination) return;
  const ModalDialogGuard modal;
  if (const std::optional<std::string> chosen = v_Services.pickDestination(false)) v_Destino->setText(qs(*chosen));
}

// ---------------------------------------------------------------- states

bool TfrListaRx::mayInteract() const { return v_Controller.script().Interagir(); }

bool TfrListaRx::transactionRunning() const {
  return v_Busy || v_Controller.busy() || v_Controller.engine().transaction.v_ExecutandoTransacao;
}

void TfrListaRx::setBusy(bool on) {
  v_Busy = on;
  v_FilterBar->setEnabled(!on);
  if (v_Services.enableControls) v_Services.enableControls(!on);
}

void TfrListaRx::showWait(bool on) {
  if (on) {
    v_WaitPanel->adjustSize();
    v_WaitPanel->move((width() - v_WaitPanel->width()) / 2, (height() - v_WaitPanel->height()) / 2);
    v_WaitPanel->raise();
    v_WaitPanel->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else {
    v_WaitPanel->hide();
  }
}

void TfrListaRx::resizeEvent(QResizeEvent* event) {
  ListChildWindow::resizeEvent(event);
  if (v_WaitPanel->isVisible())
    v_WaitPanel->move((width() - v_WaitPanel->width()) / 2, (height() - v_WaitPanel->height()) / 2);
}

ChildListState TfrListaRx::listState() const {
  ChildListState state = ListChildWindow::listState();
  state.listEnabled = lvArquivos()->isEnabled() && !v_Busy;
  return state;
}

bool TfrListaRx::perform(Command command) {
  switch (command) {
    case Command::RefreshButton:
    case Command::FileRefresh:
    case Command::ViewRefreshInbox: p_ConsultaArq(); return true;
    case Command::ReceiveButton:
    case Command::FileReceive: p_ReceberArquivos(); return true;
    default: return ListChildWindow::perform(command);
  }
}

bool TfrListaRx::request(ChildRequest request) {
  if (request != ChildRequest::FirstQuery) return false;
  p_ExecutaPrimeiraConsulta();
  return true;
}

void TfrListaRx::setViewStyle(int style) {
  p_ModoExibirListView(style);
  v_Controller.config().p_GravaChave("Geral", "ViewStyleEntradas", std::to_string(viewMode()));
}

void TfrListaRx::showEvent(QShowEvent* event) {
  ListChildWindow::showEvent(event);
  if (v_FirstShown) return;
  v_FirstShown = true;
  QTimer::singleShot(0, this, [this] {
    if (!v_Controller.script().v_Ativo) p_ExecutaPrimeiraConsulta();
  });
}

// ---------------------------------------------------------------- operations

bool TfrListaRx::confirmRole() {
  std::string role = v_UsuarioLogon->text().trimmed().toStdString();
  if (role.empty()) {
    v_UsuarioLogon->setText(qs(currentUser()));
    return true;
  }
  if (upperText(role) == upperText(currentUser()) || !mayInteract()) return true;
  v_Tabs->setCurrentWidget(v_RoleGroup);
  return f_Pergunta("Confirma que nesta transa\u00E7\u00E3o voc\u00EA far\u00E1 o papel do usu\u00E1rio \"" + role + "\"?",
                    "Aten\u00E7\u00E3o operador");
}

bool TfrListaRx::p_ConsultaArq() {
  if (transactionRunning()) {
    QApplication::beep();
    return false;
  }
  const InboxFilterFields f = fields();
  if (const std::optional<std::string> error = intervalError(f)) {
    p_Aviso(*error, true);
    v_Tabs->setCurrentIndex(0);
    v_DataRefFinal->setFocus();
    return false;
  }
  if (!confirmRole()) return false;
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const T_RegConsultaArquivos request = inboxQueryRequest(fields(), v_Purge, !cfg.v_OrdenarServidor);
  setBusy(true);
  showWait(true);
  v_Rows->setEntries({});
  const std::optional<ErrorValue> error = queryInbox(v_Controller, request, *v_Rows, cfg.v_SelecAutomatNaoRx);
  showWait(false);
  if (error && v_Opened && mayInteract()) p_Aviso(error->v_Descricao, true);
  else if (!error && v_Rows->rowCount() == 0 && mayInteract())
    p_Aviso("Nenhum arquivo dispon\u00EDvel na caixa de entrada que atenda aos par\u00E2metros de consulta");
  setWindowTitle(QStringLiteral("Arquivos dispon\u00EDveis para '%1'").arg(qs(upperText(fields().v_Destino))));
  for (int i = 2; i >= 0; --i) {
    const int column = cfg.v_ColunaClassificar[static_cast<std::size_t>(i)];
    if (column >= 0 && column <= 21) tableModel().sortBy(column, cfg.v_OrdemClassificar[static_cast<std::size_t>(i)] != 0);
  }
  lvArquivos()->setEnabled(v_Rows->rowCount() > 0);
  if (v_Rows->rowCount() > 0) lvArquivos()->setCurrentIndex(tableModel().index(0, 0));
  fitColumns();
  setBusy(false);
  v_Opened = true;
  emit statusTextChanged(statusText());
  emit queryEnded();
  return !error;
}

void TfrListaRx::p_ReceberArquivos() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  const std::vector<std::size_t> rows = v_Rows->markedRows(tableModel().order());
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const std::uint8_t rule = cfg.v_TrataArqRxExistente == 4 ? rxe_MantemAnterior : rxe_Suprime;
  setBusy(true);
  const bool interactive = mayInteract() && !cfg.v_RxAut;
  v_LastReception = receiveInboxRows(v_Controller, *v_Rows, rows, v_Diretorio->text().toStdString(), rule,
                                     [interactive] {
                                       return !interactive || f_Pergunta("Continua no pr\u00F3ximo arquivo selecionado?",
                                                                         "Houve erro na recep\u00E7\u00E3o corrente");
                                     });
  setBusy(false);
  const std::string end = receptionEndText(v_LastReception);
  if (v_LastReception.errors > 0) v_Controller.logs().p_LogErros(end);
  if (!cfg.v_RxAut && mayInteract()) p_Aviso(end, v_LastReception.errors > 0);
  emit statusTextChanged(statusText());
}

void TfrListaRx::p_ExecutaPrimeiraConsulta() {
  v_FlagData->setCurrentIndex(std::min<int>(v_Controller.config().v_RegCfgCliente.v_FlagDataAut, 7));
  v_Status->setCurrentIndex(rxNaoRecebido);
  const bool found = p_ConsultaArq();
  if (found && v_Controller.config().v_RegCfgCliente.v_RxAut && v_Rows->marks().v_QtdMarcados() > 0)
    p_ReceberArquivos();
}

void TfrListaRx::p_FiltrosExpurgo() {
  if (!v_Expurgo->isChecked()) return;
  TfrFiltrosExpurgo dialog(v_Purge, v_Services.pickSender, this);
  if (dialog.exec() == QDialog::Accepted) v_Purge = dialog.values();
}

}  // namespace velmar
