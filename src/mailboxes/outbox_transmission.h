#pragma once
// The outbox's batch transmission (p_TransmitirArquivos): every marked row
// of an OutboxModel is checked, optionally passed through the validation
// plug-in, uploaded (transaction 2004; part by part when the file was
// partitioned), linked to its further addressees (2107, calls of at most
// 50), written to the transmission log and the outgoing history, and its
// source file moved, copied or deleted as configured. Each row ends in
// "*Enviado Ok*" (unmarked) or with an error text in "Situação" (still
// marked, so the next transmission retries it); the batch ends with its
// summary through the message routine.
//
// The batch runs as one command of the session controller (refused with a
// beep while another command or a transaction runs); the controller's
// cancel ("Parar") stops the running transfer with answer code 4 (an
// exchange waiting for its answer with its own code), and a cancelled row
// ends the batch: "* Envio de arquivos cancelado pelo operador *".
// Whatever needs a window goes through OutboxTransmissionHost: the list
// window implements it, HeadlessOutboxHost answers without one. Questions
// go through common/message_box.h.

#include <cstddef>
#include <string>

namespace velmar {

class OutboxModel;
class OutgoingHistoryWriter;
class SessionController;
class TBotaoCancelar;
class WaitNotice;

// What the protocol form made of a row (f_AtivaGabaritoProtocolo).
struct ProtocolActivation {
  // False: the form could not be activated (the row fails with
  // "* Erro protocolo *").
  bool activated = false;
  // The template the destination needs; empty when none applies (the file
  // then travels without protocol data).
  std::string templateName;
};

class OutboxTransmissionHost {
 public:
  virtual ~OutboxTransmissionHost() = default;

  // Before anything is sent: when the list is empty, nothing is marked or
  // the reference field is not a wildcard pattern, the window offers to add
  // the reference field's files (asking only when the list has rows and the
  // user may be asked) and adds them; headless, nothing. `anyMarked`: rows
  // are marked now.
  virtual void addReferenceBeforeSending(bool anyMarked) = 0;
  // The default addressees and subject of the input bar: rows lacking
  // either receive them before the walk.
  virtual std::string defaultAddressees() = 0;
  virtual std::string defaultSubject() = 0;
  // On at the start of a batch (input bar, list and protocol panel
  // disabled, the main window's controls too, the automatic inbox query
  // stopped, "Enviar" and "Remover" off), off at every end of one.
  virtual void setTransmitting(bool on) = 0;
  // Shows `text` in status panel 3 of the main window.
  virtual void showStatus(const std::string& text) = 0;
  // Brings the row into view and focuses it.
  virtual void focusRow(std::size_t row) = 0;
  // The properties editor of a row that lacks its subject or addressee;
  // true when closed with OK (the row then holds what was typed).
  virtual bool editProperties(std::size_t row) = 0;
  // The logon dialog ("Identificação do Usuário"); returns when it closed,
  // logged on or not. After a logon the window refreshes its logon-dependent
  // fields and caption.
  virtual void showLogonDialog() = 0;
  // The protocol form of a row, filling `dataFile`.
  virtual ProtocolActivation activateProtocol(std::size_t row, const std::string& dataFile) = 0;
  // Prints the protocol held in `dataFile` (after a sending, when
  // configured).
  virtual void printProtocol(const std::string& dataFile) = 0;
  // The notice shown while a file is validated or compacted; may be null.
  virtual WaitNotice* waitNotice() = 0;
  // The control that cancels a transfer in progress (the main window's
  // "Parar"); may be null.
  virtual TBotaoCancelar* cancelControl() = 0;
  // End of a batch: `receipts` sent files carry a delivery receipt and the
  // configuration asks to see them all.
  virtual void showReceipts(int receipts) = 0;
  // End of a batch, when configured: query the inbox at once.
  virtual void queryInboxNow() = 0;
};

// The host of runs without a window (the command line, scripts, tests):
// nothing to show, no editor, the logon only as the automatic logon dialog
// (the script's or the remembered identification), no protocol form (a row
// that needs one is not activated).
class HeadlessOutboxHost : public OutboxTransmissionHost {
 public:
  explicit HeadlessOutboxHost(SessionController& controller, TBotaoCancelar* cancel = nullptr);
  void addReferenceBeforeSending(bool anyMarked) override;
  // The logon answer's default addressee; the configured default subject.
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

  // The last status text shown.
  const std::string& status() const { return v_Status; }

 private:
  SessionController& v_Controller;
  TBotaoCancelar* v_Cancel;
  std::string v_Status;
};

// How a batch ended.
struct OutboxBatchResult {
  bool refused = false;   // a command or transaction ran: only a beep
  bool started = false;   // rows were walked (false when the batch ended before)
  int v_QtdTxOk = 0;      // rows sent
  int v_QtdTxErro = 0;    // rows that failed
  int receipts = 0;       // sent files that carry a delivery receipt
  bool error = false;     // an error was shown (any failure, before or during the walk)
  // The code of the last failed answer; 4 when the operator cancelled.
  int lastErrorCode = 0;
  // The closing message given to the message routine, or empty.
  std::string summary;
};

class OutboxTransmission {
 public:
  OutboxTransmission(SessionController& controller, OutboxModel& model, OutboxTransmissionHost& host);
  ~OutboxTransmission();
  OutboxTransmission(const OutboxTransmission&) = delete;
  OutboxTransmission& operator=(const OutboxTransmission&) = delete;

  // Receives a record per sent file; none by default.
  void setHistoryWriter(OutgoingHistoryWriter* writer) { v_History = writer; }

  // Transmits the marked rows. `v_MsgOffLine` leaves out the closing
  // success message (after composing a message).
  OutboxBatchResult p_TransmitirArquivos(bool v_MsgOffLine);

  // A batch runs (activation and closing of the window are refused).
  bool v_Transmitindo() const { return v_Running; }

  // The message routine of the outbox (p_MostraMensagem): status panel 3,
  // the error log, a dialog only when the user may be asked, the script's
  // error when a script runs.
  void p_MostraMensagem(const std::string& text);

 private:
  struct Batch;
  SessionController& v_Controller;
  OutboxModel& v_Model;
  OutboxTransmissionHost& v_Host;
  OutgoingHistoryWriter* v_History = nullptr;
  bool v_Running = false;
};

}  // namespace velmar
