#pragma once
// The transfer window (TfrTrArq, "Transferência de Arquivo"): a view of the
// running transfer. It opens when the transfer starts (hidden, as a window,
// minimized, or as a bare progress bar, as the transfer decides), shows the
// file, the status line and the progress, and closes when the transfer
// ends. "Cancelar" (or closing the window) cancels the transfer and then
// reads "Aguarde"; closing is refused while a download is being finished.
// Double-clicking the size shows the compressed size, and the bytes
// transferred count in it from then on.
//
//   auto window = installTransferWindow(transfers, controller);

#include <QDialog>

#include <functional>
#include <memory>

#include "transfer/transfer_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmar {

class SessionController;
class SessionTransfers;

class TransferWindow : public QDialog, public VistaProgresso {
  Q_OBJECT

 public:
  // `cancel`: what pressing "Cancelar" or closing the window does.
  explicit TransferWindow(std::function<void()> cancel, QWidget* parent = nullptr);

  void legenda(const std::string& texto) override;
  void quadro(const T_QuadroProgresso& quadro) override;
  void abre(const T_JanelaTransf& janela, ProgressoTransferencia& progresso) override;
  void finalizando(bool sim) override;
  void fecha() override;

  bool running() const { return v_Running; }
  QLabel* nameLabel() const { return v_Name; }
  QLabel* subjectLabel() const { return v_Subject; }
  QLabel* sizeLabel() const { return v_Size; }
  QLabel* compressedLabel() const { return v_Compressed; }
  QLabel* statusLabel() const { return v_Status; }
  QLabel* transferringLabel() const { return v_Transferring; }
  QLabel* elapsedLabel() const { return v_Elapsed; }
  QLabel* remainingLabel() const { return v_Remaining; }
  QLabel* transferredLabel() const { return v_Transferred; }
  QLabel* rateLabel() const { return v_Rate; }
  QProgressBar* bar() const { return v_Bar; }
  QPushButton* cancelButton() const { return v_Cancel; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cancelTransfer();

  std::function<void()> v_CancelTransfer;
  ProgressoTransferencia* v_Progresso = nullptr;
  bool v_Running = false;
  bool v_Finishing = false;
  bool v_HasCompressed = false;  // a download: the stored size is known
  QWidget* v_Details;
  QLabel* v_Name;
  QLabel* v_Subject;
  QLabel* v_Size;
  QLabel* v_Compressed;
  QLabel* v_Status;
  QLabel* v_Transferring;
  QLabel* v_Elapsed;
  QLabel* v_Remaining;
  QLabel* v_Transferred;
  QLabel* v_Rate;
  QProgressBar* v_Bar;
  QPushButton* v_Cancel;
};

// Makes the window each transfer of `controller` opens, over the top window,
// its cancel the controller's, and sets it on `transfers`; the window is
// taken off again when the returned object goes.
std::unique_ptr<TransferWindow> installTransferWindow(SessionTransfers& transfers, SessionController& controller);

}  // namespace velmar
