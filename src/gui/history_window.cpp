/*
 * HistoryWindow shows one HistoryModel whose kind, outgoing for OutgoingHistory and SentMessages
 * and incoming otherwise, picks the report title, export identifier, message column positions and
 * whether the popup views receipts or protocols. The history is read on first show and again on
 * "Atualizar"; each read replaces the rows, sorts by the send date column through the sort cycle,
 * refits the columns and restores the focused position. The popup, double-click and Enter all use
 * focusedRow(), which maps the view's current row to a model row. Actions whose service is unset
 * are hidden.
 */
#include "gui/history_window.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include <filesystem>

#include "common/message_box.h"
#include "gui/list_table_model.h"
#include "mailboxes/history_reading.h"
#include "mailboxes/list_marks.h"

namespace velmar {

namespace {

// Sent messages share the outgoing model kind with the outgoing history.
HistoryModel::Kind modelKind(ChildKind kind) {
  return kind == ChildKind::OutgoingHistory || kind == ChildKind::SentMessages ? HistoryModel::Kind::Outgoing
                                                                              : HistoryModel::Kind::Incoming;
}

// Every kind not listed, IncomingHistory included, gets the incoming name.
const char* windowObjectName(ChildKind kind) {
  switch (kind) {
    case ChildKind::OutgoingHistory: return "frHistSaida";
    case ChildKind::SentMessages: return "frHistMsgTx";
    case ChildKind::ReceivedMessages: return "frHistMsgRx";
    default: return "frHistEntrada";
  }
}

}  // namespace

// Delegates so one model is created and the same shared pointer reaches both ListChildWindow and
// v_Model.
HistoryWindow::HistoryWindow(ChildKind kind, HistoryWindowServices services, QWidget* parent)
    : HistoryWindow(kind, std::make_shared<HistoryModel>(modelKind(kind)), std::move(services), parent) {}

HistoryWindow::HistoryWindow(ChildKind kind, std::shared_ptr<HistoryModel> model, HistoryWindowServices services,
                             QWidget* parent)
    : ListChildWindow(kind, model, parent),
      v_Model(std::move(model)),
      v_Services(std::move(services)),
      v_MessagesOnly(kind == ChildKind::SentMessages || kind == ChildKind::ReceivedMessages) {
  setObjectName(QString::fromLatin1(windowObjectName(kind)));
  setWindowTitle(QString::fromStdString(std::string(childWindow(kind).caption)));

  v_Popup = new QMenu(this);
  v_Popup->addAction(exportAction());
  v_Popup->addAction(printAction());
  v_Popup->addAction(copyAction());
  v_Popup->addSeparator();
  v_Open = v_Popup->addAction(QStringLiteral("&Abrir..."), this, &HistoryWindow::openFocusedMessage);
  v_Refresh = v_Popup->addAction(QStringLiteral("Atualizar"), this, &HistoryWindow::p_RecuperaHistorico);
  if (outgoing())
    v_View = v_Popup->addAction(QStringLiteral("&Visualizar recibo"), this, &HistoryWindow::p_VisualizarRecibo);
  else
    v_View = v_Popup->addAction(QStringLiteral("&Visualizar protocolo"), this, &HistoryWindow::p_VisualizarProtocolo);
  // An unset service hides its command instead of leaving a dead entry.
  v_Open->setVisible(static_cast<bool>(v_Services.openMessage));
  v_View->setVisible(outgoing() ? static_cast<bool>(v_Services.previewReceipt)
                                : static_cast<bool>(v_Services.viewProtocol));

  QTableView* tabela = lvArquivos();
  tabela->setContextMenuPolicy(Qt::CustomContextMenu);
  // Actions are refreshed before the popup opens so "&Abrir..." matches the focused row.
  connect(tabela, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    updateActions();
    v_Popup->popup(lvArquivos()->viewport()->mapToGlobal(at));
  });
  connect(tabela, &QAbstractItemView::doubleClicked, this, [this] { openFocusedMessage(); });
  connect(tabela, &QAbstractItemView::clicked, this, [this] { updateActions(); });
}

std::string HistoryWindow::f_NomeRelatListaArq() const {
  return outgoing() ? "Histórico de Arquivos Enviados" : "Histórico de Arquivos Recebidos";
}

std::string HistoryWindow::f_VelmarIdLog() const { return std::string(historyIdentifier(v_Model->kind())); }

bool HistoryWindow::perform(Command command) {
  // The toolbar's show button opens the receipt or the protocol by direction; other commands go to
  // the base.
  if (command == Command::ShowButton) {
    if (outgoing())
      p_VisualizarRecibo();
    else
      p_VisualizarProtocolo();
    return true;
  }
  return ListChildWindow::perform(command);
}

void HistoryWindow::showEvent(QShowEvent* event) {
  ListChildWindow::showEvent(event);
  // v_Read limits the automatic read to the first show; later reads come only from "Atualizar".
  if (v_Read) return;
  v_Read = true;
  p_RecuperaHistorico();
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvArquivos() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter is consumed in both directions but opens a message only in outgoing windows.
      if (outgoing()) openFocusedMessage();
      return true;
    }
  }
  return ListChildWindow::eventFilter(watched, event);
}

long HistoryWindow::focusedRow() const {
  const QModelIndex atual = lvArquivos()->currentIndex();
  if (!atual.isValid()) return -1;
  // listRow maps the sorted view row back to the model row the cell lookups need.
  return static_cast<long>(tableModel().listRow(atual.row()));
}

void HistoryWindow::updateActions() {
  const long row = focusedRow();
  v_Open->setEnabled(row >= 0 && isMessageFile(v_Model->cellText(row, v_Model->pathColumn())));
}

void HistoryWindow::p_RecuperaHistorico() {
  // The focused view position is remembered, not the line, so after re-sorting the same position
  // may hold a different line.
  const int focoAntes = lvArquivos()->currentIndex().row();
  HistoryReadOptions opcoes;
  opcoes.messagesOnly = v_MessagesOnly;
  // 0 is passed as now when no clock service is set.
  opcoes.now = v_Services.clock ? v_Services.clock() : 0;
  HistoryReading lido = velmar::p_RecuperaHistorico(v_Model->kind(), v_Services.settings(), opcoes, v_Services.reporter);
  v_Model->setRows(std::move(lido.rows));
  const bool temLinhas = v_Model->rowCount() > 0;
  if (temLinhas) {
    const int coluna = static_cast<int>(v_Model->sendDateColumn());
    // Each read steps the sort cycle once for this column, so the direction follows the cycle's
    // state as a header click would.
    const bool descendente = sharedSortCycle().click(static_cast<std::size_t>(coluna));
    tableModel().sortBy(coluna, descendente);
    lvArquivos()->horizontalHeader()->setSortIndicatorShown(true);
    lvArquivos()->horizontalHeader()->setSortIndicator(coluna,
                                                       descendente ? Qt::DescendingOrder : Qt::AscendingOrder);
    fitColumns();
  }
  // An empty history disables the view.
  lvArquivos()->setEnabled(temLinhas);
  // The old position is restored only while it is still within the new row count.
  if (focoAntes >= 0 && focoAntes < tableModel().rowCount()) {
    lvArquivos()->setCurrentIndex(tableModel().index(focoAntes, 0));
    lvArquivos()->selectRow(focoAntes);
  }
  updateActions();
}

void HistoryWindow::openFocusedMessage() {
  const long row = focusedRow();
  if (row < 0 || !v_Services.openMessage) return;
  const std::string caminho = v_Model->cellText(row, v_Model->pathColumn());
  if (!isMessageFile(caminho)) return;
  std::error_code ec;
  // The error_code overload returns false for a missing or unreadable file instead of throwing.
  if (!std::filesystem::is_regular_file(caminho, ec)) {
    p_Aviso("Arquivo com texto da mensagem não mais disponível!");
    return;
  }
  // User and destination columns differ by direction: 4 and 2 when outgoing, 3 and 9 when
  // incoming; column 1 is passed last in both.
  const std::size_t usuario = outgoing() ? 4 : 3;
  const std::size_t destino = outgoing() ? 2 : 9;
  v_Services.openMessage(v_Model->cellText(row, usuario), caminho, v_Model->cellText(row, destino),
                         v_Model->cellText(row, 1));
}

void HistoryWindow::p_VisualizarRecibo() {
  if (!v_Services.previewReceipt) return;
  const long row = focusedRow();
  // Column 9's name goes through historySafeName; an empty result, or no focused row, asks the
  // user to select a line.
  const std::string recibo = row < 0 ? std::string() : historySafeName(v_Model->cellText(row, 9));
  if (recibo.empty()) {
    p_Aviso("Selecione arquivo para visualizar recibo");
    return;
  }
  const std::string pasta = v_Services.settings().receiptsFolder;
  // The receipt is looked up in the configured receipts folder under that name.
  if (!v_Services.previewReceipt((std::filesystem::path(pasta) / recibo).string()))
    p_Aviso("Erro na visualização do recibo deste arquivo");
}

void HistoryWindow::p_VisualizarProtocolo() {
  if (!v_Services.viewProtocol) return;
  const long row = focusedRow();
  const std::string nome = row < 0 ? std::string() : v_Model->cellText(row, HistoryModel::nameColumn());
  if (nome.empty()) {
    p_Aviso("Selecione arquivo para visualizar protocolo");
    return;
  }
  // An empty result from historyProtocolFile shows nothing and gives no message.
  const std::string dados = historyProtocolFile(v_Model->cellText(row, v_Model->pathColumn()), nome);
  if (!dados.empty()) v_Services.viewProtocol(dados);
}

}  // namespace velmar
