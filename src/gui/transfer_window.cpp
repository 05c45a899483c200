/*
 * Shows a file transfer's progress. abre fills the window from a T_JanelaTransf and shows it in
 * the requested mode; legenda and quadro update the texts and the bar; finalizando marks the
 * finishing phase; fecha ends the run and hides the window. While a run is on, closing or Escape
 * becomes a cancel through the supplied callback. installTransferWindow builds a subclass that
 * registers with SessionTransfers for its lifetime and cancels through the SessionController.
 */
#include "gui/transfer_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/top_window.h"
#include "session/session_controller.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TransferWindow::TransferWindow(std::function<void()> cancel, QWidget* parent)
    : QDialog(parent), v_CancelTransfer(std::move(cancel)) {
  setWindowTitle(QStringLiteral("Transferência de Arquivo"));
  v_Details = new QWidget(this);
  v_Name = new QLabel(v_Details);
  v_Subject = new QLabel(v_Details);
  v_Size = new QLabel(v_Details);
  v_Size->setToolTip(QStringLiteral("Clique duas vezes para ver o tamanho compactado"));
  // A double-click on the size label is caught in eventFilter and reveals the compressed size.
  v_Size->installEventFilter(this);
  v_Compressed = new QLabel(v_Details);
  v_Compressed->hide();
  v_Status = new QLabel(v_Details);
  v_Transferring = new QLabel(v_Details);
  v_Elapsed = new QLabel(v_Details);
  v_Remaining = new QLabel(v_Details);
  v_Transferred = new QLabel(v_Details);
  v_Rate = new QLabel(v_Details);
  auto* grid = new QGridLayout(v_Details);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(v_Name, 0, 0, 1, 2);
  grid->addWidget(v_Subject, 1, 0, 1, 2);
  grid->addWidget(v_Size, 2, 0);
  grid->addWidget(v_Compressed, 2, 1);
  grid->addWidget(v_Status, 3, 0, 1, 2);
  grid->addWidget(v_Transferring, 4, 0, 1, 2);
  grid->addWidget(v_Elapsed, 6, 0);
  grid->addWidget(v_Remaining, 6, 1);
  grid->addWidget(v_Transferred, 7, 0);
  grid->addWidget(v_Rate, 7, 1);
  v_Bar = new QProgressBar(this);
  v_Bar->setRange(0, 100);
  v_Bar->setValue(0);
  v_Cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  connect(v_Cancel, &QPushButton::clicked, this, &TransferWindow::cancelTransfer);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(v_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(v_Details);
  layout->addWidget(v_Bar);
  layout->addLayout(buttons);
  setMinimumWidth(460);
}

void TransferWindow::legenda(const std::string& texto) { v_Status->setText(q(texto)); }

void TransferWindow::quadro(const T_QuadroProgresso& p) {
  // The bar's range is 0 to 100, so percentual is read as a percentage.
  v_Bar->setValue(p.percentual);
  v_Transferring->setText(q(p.transferindo));
  v_Elapsed->setText(q(p.decorrido));
  v_Remaining->setText(q(p.restante));
  v_Transferred->setText(q(p.transferidos));
  v_Rate->setText(q(p.taxa));
}

// Keeps a pointer to progresso until fecha, so the caller must keep it alive for the whole run.
void TransferWindow::abre(const T_JanelaTransf& janela, ProgressoTransferencia& progresso) {
  v_Progresso = &progresso;
  v_Running = true;
  v_Finishing = false;
  v_Name->setText(QStringLiteral("Arquivo: ") + q(janela.nome));
  v_Subject->setText(QStringLiteral("Assunto: ") + q(janela.assunto));
  v_Size->setText(QStringLiteral("Tamanho: ") + q(janela.tamanho));
  v_Compressed->setText(QStringLiteral("Compactado: ") + q(janela.tamanhoCompactado));
  // The compressed size is hidden again at every run and appears only after a double-click.
  v_Compressed->hide();
  v_HasCompressed = !janela.tamanhoCompactado.empty();
  for (QLabel* l : {v_Status, v_Transferring, v_Elapsed, v_Remaining, v_Transferred, v_Rate}) l->clear();
  v_Bar->setValue(0);
  // A transfer that cannot be cancelled gets a disabled "Aguarde" button. Because closeEvent
  // checks isEnabled, closing the window cannot cancel it either.
  v_Cancel->setText(janela.podeCancelar ? QStringLiteral("Cancelar") : QStringLiteral("Aguarde"));
  v_Cancel->setEnabled(janela.podeCancelar);
  const bool bare = janela.modo == t_ModoJanelaTransf::Barra;
  v_Details->setVisible(!bare);
  v_Cancel->setVisible(!bare);
  // Runs after the details and button may have been hidden, so the window shrinks to the parts
  // still shown.
  adjustSize();
  switch (janela.modo) {
    case t_ModoJanelaTransf::Oculta: hide(); break;
    case t_ModoJanelaTransf::Minimizada: showMinimized(); break;
    case t_ModoJanelaTransf::Janela:
    case t_ModoJanelaTransf::Barra: showNormal(); break;
  }
}

void TransferWindow::finalizando(bool sim) { v_Finishing = sim; }

void TransferWindow::fecha() {
  v_Running = false;
  v_Finishing = false;
  // Cleared so that a later double-click does not reach a progress object whose run has ended.
  v_Progresso = nullptr;
  hide();
}

void TransferWindow::cancelTransfer() {
  // Outside a run the command does nothing. After the first press the button is disabled, so a
  // second press or close does not call the callback again.
  if (!v_Running) return;
  v_Cancel->setText(QStringLiteral("Aguarde"));
  v_Cancel->setEnabled(false);
  if (v_CancelTransfer) v_CancelTransfer();
}

void TransferWindow::closeEvent(QCloseEvent* event) {
  if (!v_Running) {
    QDialog::closeEvent(event);
    return;
  }
  // The transfer closes the window when it ends; closing it cancels, except
  // while a download is being finished.
  event->ignore();
  // While finishing, or once cancel was pressed or is not allowed, the close is only ignored and
  // the window stays.
  if (!v_Finishing && v_Cancel->isEnabled()) cancelTransfer();
}

// Escape arrives here. Routing it to close applies the same rule as the window's close button.
void TransferWindow::reject() {
  if (!v_Running) QDialog::reject();
  else close();
}

bool TransferWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == v_Size && event->type() == QEvent::MouseButtonDblClick) {
    if (v_Running && v_HasCompressed) v_Compressed->show();
    // Tells progresso even when there is no compressed size. Returning true consumes the
    // double-click.
    if (v_Progresso) v_Progresso->mostraCompactado(true);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

class InstalledTransferWindow : public TransferWindow {
 public:
  InstalledTransferWindow(SessionTransfers& transfers, SessionController& controller)
      : TransferWindow([&controller] { controller.cancel(); }, TopWindow::current()), v_Transfers(transfers) {
    v_Transfers.setWindow(this);
  }
  // Unregisters so that SessionTransfers does not keep a pointer to a destroyed window.
  ~InstalledTransferWindow() override { v_Transfers.setWindow(nullptr); }

 private:
  SessionTransfers& v_Transfers;
};

}  // namespace

std::unique_ptr<TransferWindow> installTransferWindow(SessionTransfers& transfers, SessionController& controller) {
  return std::make_unique<InstalledTransferWindow>(transfers, controller);
}

}  // namespace velmar
