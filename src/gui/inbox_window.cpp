/*
 * Builds and drives the inbox window: a tabbed filter bar plus a destination-folder panel, placed
 * above or below the inherited list view, and a floating wait panel with a Cancel button. Querying
 * belongs to InboxListing and the row operations to InboxActions; the window is the host interface
 * for both and calls back into them. Before each query or reception, fields() copies the widgets
 * into the listing's filters. setFields() writes filters back to the widgets after initialisation
 * and the first query. The v_Busy flag, set through setBusy, disables the filter bar and the main
 * window's controls and counts as a running transaction.
 */
#include "gui/inbox_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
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
#include "gui/download_folder_dialog.h"
#include "gui/outbox_properties_dialog.h"
#include "gui/package_contents_dialog.h"
#include "gui/purge_filter_dialog.h"
#include "gui/who_received_dialog.h"
#include "mailboxes/child_windows.h"
#include "mailboxes/inbox_inspection.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/inbox_window_rules.h"
#include "mailboxes/modal_dialog_flag.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// If the stored value cannot be decoded, the field shows today's date. qTime below falls back to
// midnight instead.
QDate qDate(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  return t ? QDate(t->year, t->month, t->day) : QDate::currentDate();
}

QTime qTime(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  return t ? QTime(t->hour, t->minute, t->second) : QTime(0, 0);
}

// Only year, month and day are filled in. If encoding fails, the result is 0.
TDateTime dayOf(const QDate& d) {
  CivilTime t;
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  return encodeDateTime(t).value_or(0);
}

// Returns the time as a fraction of a day, with milliseconds dropped. For example, 12:00:00 gives
// 43200 / 86400 = 0.5, and 06:30:00 gives 23400 / 86400 ≈ 0.2708.
TDateTime timeOf(const QTime& time) {
  return (time.hour() * 3600.0 + time.minute() * 60.0 + time.second()) / 86400.0;
}

// Items are added in array order, so a combo's index is the item's position in its array. fields()
// and setFields() store and restore that index.
template <std::size_t N>
QComboBox* comboOf(const char* name, const std::array<const char*, N>& items) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  for (const char* item : items) c->addItem(QString::fromUtf8(item));
  return c;
}

// A maxLength of zero or less keeps Qt's default length limit.
QLineEdit* editOf(const char* name, int maxLength = 0) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

// The received paths as the system takes a file list.
std::unique_ptr<QMimeData> fileList(const std::vector<std::string>& paths) {
  // Each path becomes a local-file URL. The caller owns the returned data until it hands it on
  // with release().
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data->setUrls(urls);
  return data;
}

// The button is as wide as its "..." text plus 24 pixels.
QPushButton* pickerOf(const char* name) {
  auto* b = new QPushButton(QStringLiteral("..."));
  b->setObjectName(name);
  b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  return b;
}

}  // namespace

// Delegates to the private constructor with a new, empty model that this window owns.
TfrListaRx::TfrListaRx(SessionController& controller, InboxWindowServices services, QWidget* parent)
    : TfrListaRx(controller, std::move(services), std::make_shared<InboxModel>(), parent) {}

TfrListaRx::TfrListaRx(SessionController& controller, InboxWindowServices services, std::shared_ptr<InboxModel> rows,
                       QWidget* parent)
    : ListChildWindow(ChildKind::Inbox, rows, parent),
      v_Controller(controller),
      v_Rows(std::move(rows)),
      v_Services(std::move(services)) {
  // Both helpers get the same shared row model. The cast selects which private host interface of
  // this window each one receives.
  v_Listing = std::make_unique<InboxListing>(v_Controller, *v_Rows, static_cast<InboxListingHost&>(*this));
  v_Actions = std::make_unique<InboxActions>(v_Controller, *v_Rows, static_cast<InboxActionHost&>(*this));
  v_Actions->setHistoryWriter(v_Services.historyWriter);
  // When the listing asks for the marked rows to be received, it goes through this window. That
  // way the current field values are copied into the filters first.
  v_Listing->v_ReceberMarcados = [this] { p_ReceberArquivos(); };
  setObjectName("TfrListaRx");
  setWindowTitle(qs(std::string(childWindow(ChildKind::Inbox).caption)));
  // The widgets must exist before p_InicializaFormRx below, because it fills them through
  // setFields.
  buildFilterBar();
  buildWaitPanel();
  // The view's filter catches Enter, and the viewport's filter catches the mouse moves that start
  // a drag (see eventFilter).
  lvArquivos()->installEventFilter(this);
  lvArquivos()->viewport()->installEventFilter(this);
  // A removed row does not stay marked, whatever marked it.
  connect(&tableModel(), &ListTableModel::marksChanged, this, [this] { unmarkRemovedRows(*v_Rows); });

  ConfiguracaoCliente& config = v_Controller.config();
  // The saved view style from Geral/ViewStyleEntradas is converted by inboxViewStyle and applied
  // before the first filters are set.
  p_ModoExibirListView(inboxViewStyle(config.f_LeChave("Geral", "ViewStyleEntradas")));
  p_InicializaFormRx();
  // The filters are set up again on every logon. A logoff leaves the fields as they are.
  connect(&v_Controller, &SessionController::logonChanged, this, [this](bool logged) {
    if (logged) p_InicializaFormRx();
  });
}

TfrListaRx::~TfrListaRx() = default;

std::string TfrListaRx::f_NomeRelatListaArq() const { return c_NomeRelatListaArq; }

// The preferred starting size is 900 by 560 pixels.
QSize TfrListaRx::sizeHint() const { return {900, 560}; }

// ---------------------------------------------------------------- layout

void TfrListaRx::buildFilterBar() {
  // The bar holds the filter tabs and the folder panel. Where it sits relative to the list is
  // decided further down.
  v_FilterBar = new QWidget;
  v_FilterBar->setObjectName("pnFiltros");
  auto* bar = new QVBoxLayout(v_FilterBar);
  bar->setContentsMargins(0, 0, 0, 0);
  v_Tabs = new QTabWidget;
  v_Tabs->setObjectName("pcFiltros");
  // The Maximum vertical policy stops the tabs from growing taller than their hint when the window
  // is resized.
  v_Tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  // Tab 1: date, sender, destination, states.
  auto* first = new QWidget;
  auto* g = new QGridLayout(first);
  v_FlagData = comboOf("cbFlagData", c_ItensFlagData);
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
  v_Status = comboOf("cbStatus", c_ItensStatusUsuario);
  v_StatusDest = comboOf("cbStatusDestinatario", c_ItensStatusDestinatario);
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
  // This replaces the 40-character limit just set by editOf with c_MaxRefArquivo.
  v_RefArquivo->setMaxLength(static_cast<int>(c_MaxRefArquivo));
  v_Isn = editOf("edIsn", 10);
  v_NumControle = editOf("edNumControlE", 10);
  v_Assunto = editOf("edAssunto", static_cast<int>(c_MaxAssunto));
  // One digits-only validator serves ISN, control number, minimum size and maximum size. The
  // pattern also accepts an empty field, so those filters may be left blank. It is parented to the
  // window, which deletes it.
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
  v_TipoArq = comboOf("cbTipoArqCons", c_ItensTipoArqCons);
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
  // This tab and the fourth share the title "Mais filtros" with the second tab, so the tabs are
  // told apart by position.
  v_Tabs->addTab(third, QStringLiteral("Mais filtros"));

  // Tab 4: the role user.
  auto* fourth = new QWidget;
  auto* g4 = new QGridLayout(fourth);
  // The tab is kept so showRoleTab can bring it forward by widget rather than by index.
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
  // The event filter sends FocusOut to folderLeft, which validates the folder and may update the
  // default.
  v_Diretorio = editOf("edDiretorio", 255);
  v_Diretorio->installEventFilter(this);
  folder->addWidget(new QLabel(QStringLiteral("Pasta destino:")));
  folder->addWidget(v_Diretorio, 1);
  bar->addWidget(v_FolderPanel);

  // Top or bottom of the list (BarraFiltrosRxAlinhamento).
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // A configured alignment of 2 appends the bar after the list, at the bottom. Any other value
  // inserts it at index 0, above the list.
  if (filterBarAlignment(v_Controller.config().f_LeChave("Geral", "BarraFiltrosRxAlinhamento")) == 2)
    layout->addWidget(v_FilterBar);
  else
    layout->insertWidget(0, v_FilterBar);

  // Enabling depends on the date comparison and the destination text, so it is recomputed whenever
  // either changes.
  connect(v_FlagData, &QComboBox::currentIndexChanged, this, &TfrListaRx::updateEnabling);
  connect(v_Destino, &QLineEdit::textChanged, this, &TfrListaRx::updateEnabling);
  // The purge and history checkboxes exclude each other: checking one unchecks the other. Only the
  // purge toggle recomputes enabling, since the purge-filter button follows it.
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
  // The origin and destination fields are filtered for typed keys and leaving focus (see
  // eventFilter).
  v_Origem->installEventFilter(this);
  v_Destino->installEventFilter(this);
  // Return in the origin field only moves focus to the next control.
  connect(v_Origem, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

// The panel is a direct child placed by hand, not through a layout. showWait and resizeEvent
// centre it over the window.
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
  // Cancel goes straight to the controller, even though the rest of the window is disabled while
  // busy.
  connect(v_WaitCancel, &QPushButton::clicked, this, [this] { v_Controller.cancel(); });
}

// ---------------------------------------------------------------- fields

std::string TfrListaRx::currentUser() const { return v_Listing->loggedOnUser(); }

// The order matters: the listing computes its initial filters, the widgets show them, the first
// tab is selected, and then the logon rights adjust the fields.
void TfrListaRx::p_InicializaFormRx() {
  v_Listing->p_InicializaFormRx();
  setFields(v_Listing->v_Filtros);
  v_Tabs->setCurrentIndex(0);
  applyFieldRights();
}

// Rights come from the logon response. A denied origin, destination or role-user field becomes
// read-only rather than disabled, and its picker button is hidden. The purge checkbox is the only
// control that is disabled.
void TfrListaRx::applyFieldRights() {
  const InboxFieldAccess r = f_AcessoFiltros(v_Controller.engine().session.v_RegRespLogon);
  v_Origem->setReadOnly(!r.v_Origem);
  v_PickOrigem->setVisible(r.v_Origem);
  v_Destino->setReadOnly(!r.v_Destino);
  v_PickDestino->setVisible(r.v_Destino);
  v_UsuarioLogon->setReadOnly(!r.v_UsuarioLogon);
  v_Expurgo->setEnabled(r.v_Expurgo);
  updateEnabling();
}

// With fdEntre, the end date and end time become editable. With fdAsterisco, even the start date
// is disabled. The start time is never touched here.
void TfrListaRx::updateEnabling() {
  const bool between = v_FlagData->currentIndex() == fdEntre;
  v_DataRef->setEnabled(v_FlagData->currentIndex() != fdAsterisco);
  v_DataRefFinal->setEnabled(between);
  v_HoraEntradaFinal->setEnabled(between);
  // Whether the destination-status combo is available depends on the typed destination compared
  // with the logged-on user.
  v_StatusDest->setEnabled(f_StatusDestinatarioHabilitado(v_Destino->text().toStdString(), currentUser()));
  v_PurgeButton->setEnabled(v_Expurgo->isChecked());
}

// An empty combo reports index -1, which is clamped to 0 before narrowing to uint8. Dates are
// encoded without a time of day, and times as a fraction of a day.
InboxFilters TfrListaRx::fields() const {
  InboxFilters f;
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
  f.v_PesquisaExpurgo = v_Expurgo->isChecked();
  f.v_PesquisaHistorico = v_Historico->isChecked();
  f.v_Diretorio = v_Diretorio->text().toStdString();
  return f;
}

// The folder text is also saved as v_SalvaDiretorio. folderLeft compares the edited text against
// it. The final updateEnabling covers widgets whose setters emitted no change signal.
void TfrListaRx::setFields(const InboxFilters& f) {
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
  v_Expurgo->setChecked(f.v_PesquisaExpurgo);
  v_Historico->setChecked(f.v_PesquisaHistorico);
  v_Diretorio->setText(qs(f.v_Diretorio));
  v_SalvaDiretorio = f.v_Diretorio;
  updateEnabling();
}

// Enter on the list receives the marked rows and consumes the key. The mouse branch tracks a left
// press on the viewport to start a drag. Typed keys in the origin and destination fields may be
// rewritten by the core rules. Leaving the folder or destination field normalises its text.
bool TfrListaRx::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvArquivos() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      p_ReceberArquivos();
      return true;
    }
  }
  // Mouse events not consumed here, including every press and release, still reach the base filter
  // and the view. Selection therefore keeps working.
  const bool mouseEvent = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                          event->type() == QEvent::MouseMove;
  if (watched == lvArquivos()->viewport() && mouseEvent) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      v_PressedAt = mouse->position().toPoint();
      v_Pressed = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      v_Pressed = false;
    } else if (event->type() == QEvent::MouseMove && v_Pressed && (mouse->buttons() & Qt::LeftButton) &&
               (mouse->position().toPoint() - v_PressedAt).manhattanLength() >= QApplication::startDragDistance()) {
      // The press is cleared first, so one press starts at most one drag. With no marked rows, the
      // move passes through unconsumed.
      v_Pressed = false;
      if (tableModel().marks().v_QtdMarcados() > 0) {
        dragOut();
        return true;
      }
    }
  }
  if (event->type() == QEvent::KeyPress && (watched == v_Destino || watched == v_Origem)) {
    auto* field = static_cast<QLineEdit*>(watched);
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    // Only one UTF-16 unit of typed text is handled. A character outside the BMP, or a key with no
    // text, passes through unchanged.
    if (!field->isReadOnly() && typed.size() == 1) {
      const char32_t key = typed.at(0).unicode();
      // The destination rule sees the current text and the key, but the origin rule sees only the
      // key. When a rule returns text, it replaces the whole field and the key is swallowed. When
      // it returns none, the key is typed normally.
      const std::optional<std::string> text =
          watched == v_Destino ? f_TeclaDestino(field->text().toStdString(), key) : f_TeclaOrigem(key);
      if (text) {
        field->setText(qs(*text));
        return true;
      }
    }
  }
  // FocusOut is never consumed. After the normalisation below, it continues to the base filter.
  if (event->type() == QEvent::FocusOut) {
    if (watched == v_Diretorio) folderLeft();
    if (watched == v_Destino) v_Destino->setText(qs(f_DestinoAoSair(v_Destino->text().toStdString(), currentUser())));
  }
  return ListChildWindow::eventFilter(watched, event);
}

// The core rule decides the shown text, whether to beep, and whether the text becomes the new
// default reception folder in the configuration record. The accepted text becomes the new saved
// value for the next comparison.
void TfrListaRx::folderLeft() {
  T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const FolderFieldLeave leave = f_PastaAoSair(v_Diretorio->text().toStdString(), v_SalvaDiretorio, cfg.v_DirPadraoRx);
  if (leave.v_Beep) QApplication::beep();
  v_Diretorio->setText(qs(leave.v_Texto));
  v_SalvaDiretorio = leave.v_Texto;
  if (leave.v_NovoPadrao) cfg.v_DirPadraoRx = leave.v_Texto;
}

// During a transaction the request is refused with a beep. With no picker service nothing happens.
// Automatic query is stopped for the whole modal pick and restarted even when the pick is
// cancelled. The chosen code is passed through f_OrigemEscolhida before it is shown.
void TfrListaRx::pickSender() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  if (!v_Services.pickSender) return;
  const ModalDialogGuard modal;
  stopAutomaticQuery();
  if (const std::optional<std::string> chosen = v_Services.pickSender(false))
    v_Origem->setText(qs(f_OrigemEscolhida(*chosen)));
  startAutomaticQuery();
}

// This works like pickSender, except the chosen destination is shown exactly as returned.
void TfrListaRx::pickDestination() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  if (!v_Services.pickDestination) return;
  const ModalDialogGuard modal;
  stopAutomaticQuery();
  if (const std::optional<std::string> chosen = v_Services.pickDestination(false)) v_Destino->setText(qs(*chosen));
  startAutomaticQuery();
}

// ---------------------------------------------------------------- states

bool TfrListaRx::mayInteract() const { return v_Controller.script().Interagir(); }

// Any one of three flags counts: this window's busy state, the controller's busy state, or the
// engine's transaction-running flag.
bool TfrListaRx::transactionRunning() const {
  return v_Busy || v_Controller.busy() || v_Controller.engine().transaction.v_ExecutandoTransacao;
}

// The filter bar and, when the service is set, the main window's controls are disabled together.
void TfrListaRx::setBusy(bool on) {
  v_Busy = on;
  v_FilterBar->setEnabled(!on);
  if (v_Services.enableControls) v_Services.enableControls(!on);
}

// Pending events are processed, except user input, so the panel paints before a long step. Clicks,
// including Cancel, are not delivered during that call.
void TfrListaRx::showWait(bool on) {
  if (on) {
    v_WaitPanel->adjustSize();
    // This centres the panel. With a window 900 wide and a panel 200 wide, x = (900 − 200) / 2 =
    // 350.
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

// The view's current row is turned into the model's row index through listRow. Without a current
// index, the result is none.
std::optional<std::size_t> TfrListaRx::currentRow() const {
  const QModelIndex current = lvArquivos()->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return tableModel().listRow(current.row());
}

// The list counts as enabled only while this window is not busy. The package and protocol flags
// are set only when a focused row exists and is within the model's row count.
ChildListState TfrListaRx::listState() const {
  ChildListState state = ListChildWindow::listState();
  state.listEnabled = lvArquivos()->isEnabled() && !v_Busy;
  if (const std::optional<std::size_t> row = currentRow(); row && *row < v_Rows->rowCount()) {
    state.focusedRowIsPackage = f_OfereceConteudoPacote(v_Rows->entry(*row));
    state.focusedRowHasProtocol = v_Rows->entry(*row).v_TemProtocolo;
  }
  return state;
}

// Toolbar and menu variants of the same command share one action. Results are kept for
// lastOperation() and lastReception(). Every handled case returns true, and any other command goes
// to the base window.
bool TfrListaRx::perform(Command command) {
  switch (command) {
    case Command::RefreshButton:
    case Command::FileRefresh:
    case Command::ViewRefreshInbox: p_ConsultaArq(); return true;
    case Command::ReceiveButton:
    case Command::FileReceive: p_ReceberArquivos(); return true;
    case Command::ReleaseButton:
    case Command::FileRelease: p_LiberarOuRemoverArquivos(TransactionCode::LiberaArquivo); return true;
    case Command::RemoveButton:
    case Command::FileRemove: p_LiberarOuRemoverArquivos(TransactionCode::RemoveArquivo); return true;
    case Command::FileMarkNotReceived:
      p_LiberarOuRemoverArquivos(TransactionCode::TrMarcaArquivoComoNaoRecebido);
      return true;
    case Command::ApproveButton:
    case Command::FileApprove: v_LastOperation = v_Actions->p_AprovaArquivos(); return true;
    case Command::FileReceiveProtocolsOnly: v_LastOperation = v_Actions->p_ReceberSomenteProtocolos(); return true;
    case Command::FileWhoReceived: p_ConsultaQuemRecebeu(); return true;
    case Command::FileForward: p_Encaminhar(); return true;
    case Command::EditCopy: p_CopiarParaClipboard(false); return true;
    case Command::EditCopyProtocols: p_CopiarParaClipboard(true); return true;
    case Command::FileShowPackageContents:
      // Without a focused row, the command does nothing but still counts as handled.
      if (const std::optional<std::size_t> row = currentRow()) v_LastReception = v_Actions->p_MostrarConteudoPacote(*row);
      return true;
    default: return ListChildWindow::perform(command);
  }
}

// FirstQuery is the only request this window accepts.
bool TfrListaRx::request(ChildRequest request) {
  if (request != ChildRequest::FirstQuery) return false;
  p_ExecutaPrimeiraConsulta();
  return true;
}

// The saved value is viewMode() as the base reports it after applying the style, not the raw
// argument.
void TfrListaRx::setViewStyle(int style) {
  p_ModoExibirListView(style);
  v_Controller.config().p_GravaChave("Geral", "ViewStyleEntradas", std::to_string(viewMode()));
}

// The first query runs once, after the show event returns to the event loop. It is skipped while a
// script is active. The first-shown flag is set anyway, so a later show never runs it.
void TfrListaRx::showEvent(QShowEvent* event) {
  ListChildWindow::showEvent(event);
  if (v_FirstShown) return;
  v_FirstShown = true;
  QTimer::singleShot(0, this, [this] {
    if (!v_Controller.script().v_Ativo) p_ExecutaPrimeiraConsulta();
  });
}

// ---------------------------------------------------------------- operations

QueryOutcome TfrListaRx::p_ConsultaArq() {
  // A request during a transaction is refused with a beep. queryEnded is not emitted in that case.
  if (transactionRunning()) {
    QApplication::beep();
    return QueryOutcome::Refused;
  }
  // The fields go into the filters before the query. Afterwards the role-user field is rewritten
  // from the filters, since the query may set it.
  v_Listing->v_Filtros = fields();
  const QueryOutcome outcome = v_Listing->p_ConsultaArq();
  v_UsuarioLogon->setText(qs(v_Listing->v_Filtros.v_UsuarioLogon));
  v_Actions->setLastQueryKind(v_Listing->v_UltimoTipoConsArqs);
  // Once any query ends other than refused or cancelled, the opened state stays true. It is
  // mirrored into the listing.
  if (outcome != QueryOutcome::Refused && outcome != QueryOutcome::Cancelled) v_Opened = true;
  v_Listing->v_JahAbriu = v_Opened;
  emit queryEnded();
  return outcome;
}

void TfrListaRx::p_ReceberArquivos() {
  // Fields are copied first so the reception sees the current folder and filters.
  v_Listing->v_Filtros = fields();
  v_LastReception = v_Actions->p_ReceberArquivos();
  emit statusTextChanged(statusText());
}

void TfrListaRx::p_LiberarOuRemoverArquivos(TransactionCode v_Transacao) {
  v_LastOperation = v_Actions->p_LiberarOuRemoverArquivos(v_Transacao);
  emit statusTextChanged(statusText());
}

// The first query always uses the not-received state. The listing may adjust the filters, and
// setFields shows them. Unlike p_ConsultaArq, the opened state is set whatever happens.
void TfrListaRx::p_ExecutaPrimeiraConsulta() {
  v_Listing->v_Filtros = fields();
  v_Listing->p_ExecutaPrimeiraConsulta(rxNaoRecebido);
  setFields(v_Listing->v_Filtros);
  v_Actions->setLastQueryKind(v_Listing->v_UltimoTipoConsArqs);
  v_Opened = true;
  v_Listing->v_JahAbriu = true;
  emit queryEnded();
}

// No target means the core has already handled the missing selection. The dialog's busy callback
// stops automatic query before disabling controls, and re-enables controls before restarting it.
void TfrListaRx::p_ConsultaQuemRecebeu() {
  if (transactionRunning()) {
    QApplication::beep();
    return;
  }
  const std::optional<WhoReceivedTarget> target = v_Actions->p_ConsultaQuemRecebeu();
  if (!target) return;
  TfrQuemRecebeu dialog(v_Controller, *v_Rows, target->row, target->isn, target->listKind,
                        [this](bool on) {
                          if (on) stopAutomaticQuery();
                          p_EnableControles(!on);
                          if (!on) startAutomaticQuery();
                        },
                        this);
  dialog.exec();
}

void TfrListaRx::p_Encaminhar() {
  v_LastOperation = v_Actions->p_Encaminhar();
  emit statusTextChanged(statusText());
}

void TfrListaRx::p_CopiarParaClipboard(bool protocols) {
  // The list text of the marked rows, taken before the reception unmarks them.
  const QString text = qs(exportText(f_VelmarIdLog()));
  v_Listing->v_Filtros = fields();
  v_LastReception = v_Actions->p_ReceberParaArrastar(protocols);
  emit statusTextChanged(statusText());
  // If nothing was received, the clipboard is left as it was. Otherwise the file list and the list
  // text travel together, and the clipboard takes ownership of the data.
  if (v_LastReception.received.empty()) return;
  std::unique_ptr<QMimeData> data = fileList(v_LastReception.received);
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data.release());
}

// The marked rows are received into files before the drag begins, without the protocols-only
// option. The drag offers only a copy and blocks in exec until the drop ends.
void TfrListaRx::dragOut() {
  v_Listing->v_Filtros = fields();
  v_LastReception = v_Actions->p_ReceberParaArrastar(false);
  emit statusTextChanged(statusText());
  if (v_LastReception.received.empty()) return;
  auto* drag = new QDrag(lvArquivos());
  drag->setMimeData(fileList(v_LastReception.received).release());
  drag->exec(Qt::CopyAction);
}

void TfrListaRx::p_FiltrosExpurgo() {
  // The dialog works on a copy of the listing's purge values. They are written back only when the
  // dialog is accepted.
  if (!v_Expurgo->isChecked()) return;
  TfrFiltrosExpurgo dialog(v_Listing->v_Expurgo, v_Services.pickSender, this);
  if (dialog.exec() == QDialog::Accepted) dialog.copyTo(v_Listing->v_Expurgo);
}

// ---------------------------------------------------------------- InboxListingHost

void TfrListaRx::setQuerying(bool on) {
  // When starting, automatic query stops before the window turns busy. When ending, it restarts
  // only after the window is enabled again.
  if (on) stopAutomaticQuery();
  setBusy(on);
  if (!on) startAutomaticQuery();
}

void TfrListaRx::showStatus(const std::string& text) { emit statusTextChanged(qs(text)); }

void TfrListaRx::setCaption(const std::string& text) { setWindowTitle(qs(text)); }

// The end date lives on the first tab, so that tab is selected before focusing it.
void TfrListaRx::focusEndDate() {
  v_Tabs->setCurrentIndex(0);
  v_DataRefFinal->setFocus();
}

void TfrListaRx::showRoleTab() { v_Tabs->setCurrentWidget(v_RoleGroup); }

// Sort levels are applied one after another in the given order. An empty list stays disabled.
// Otherwise the first row becomes current before the columns are fitted and the status is updated.
void TfrListaRx::rowsLoaded(const std::vector<std::pair<std::size_t, bool>>& sortLevels) {
  for (const auto& [column, descending] : sortLevels) tableModel().sortBy(static_cast<int>(column), descending);
  lvArquivos()->setEnabled(v_Rows->rowCount() > 0);
  if (v_Rows->rowCount() > 0) lvArquivos()->setCurrentIndex(tableModel().index(0, 0));
  fitColumns();
  emit statusTextChanged(statusText());
}

void TfrListaRx::beep() { QApplication::beep(); }

// ---------------------------------------------------------------- InboxActionHost

void TfrListaRx::p_EnableControles(bool enabled) { setBusy(!enabled); }

// With no automatic-query service, this and startAutomaticQuery do nothing.
void TfrListaRx::stopAutomaticQuery() {
  if (v_Services.automaticQuery) v_Services.automaticQuery(false);
}

void TfrListaRx::startAutomaticQuery() {
  if (v_Services.automaticQuery) v_Services.automaticQuery(true);
}

std::string TfrListaRx::roleUser() { return v_UsuarioLogon->text().toStdString(); }

void TfrListaRx::setRoleUser(const std::string& user) { v_UsuarioLogon->setText(qs(user)); }

// The reception folder dialog returns the chosen folder, or none when cancelled.
std::optional<std::string> TfrListaRx::askReceptionFolder(const t_DialogoPastaRecepcao& dialog) {
  return TfrDirDnload::ask(dialog, this);
}

// This program changes no configuration through a window (the configuration
// file is edited instead): the text shown before is all the user gets.
void TfrListaRx::showFolderSettings() {}

// The forwarding picker ignores its text argument and always calls the destination picker with
// usersOnly false. Without that service the picker stays empty.
std::optional<std::string> TfrListaRx::askForwardDestinations(const ForwardDialog& dialog) {
  TfrAltInfoTx::Picker picker;
  if (v_Services.pickDestination)
    picker = [pick = v_Services.pickDestination](const std::string&) { return pick(false); };
  return TfrAltInfoTx::askForward(dialog, std::move(picker), this);
}

// The contents dialog is filled from the list file and shown modally.
void TfrListaRx::showPackageContents(const std::string& title, const std::string& listFile) {
  TfrConteudoPacote dialog(this);
  dialog.setWindowTitle(qs(title));
  dialog.p_PreencheListView(listFile);
  dialog.exec();
}

// The receipts view is not part of this program yet.
void TfrListaRx::showReceipts(int) {}

// When the main window provides no cancel control, callers get null.
TBotaoCancelar* TfrListaRx::cancelControl() {
  return v_Services.cancelControl ? v_Services.cancelControl() : nullptr;
}

}  // namespace velmar
