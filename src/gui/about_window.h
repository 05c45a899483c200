#pragma once
// The About window: the product "Velmarion Cliente", the program's version
// and, when connected, the server's, with an OK button. At start it shows
// first as a splash: without border, on top, without its OK button and not
// modal, so start-up goes on under it; the start-up step closes it.
//
//   AboutWindow splash(programVersion); splash.showSplash();
//   ... splash.startupStepRan();
//   showAbout(controller, programVersion);     // the menu's "Sobre"

#include <QDialog>

#include <optional>

#include "wire/session_records.h"

class QLabel;
class QPushButton;

namespace velmar {

class SessionController;

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(const TArrayVersion& programVersion, QWidget* parent = nullptr);

  // The server's version line; none hides it.
  void setServerVersion(const std::optional<TArrayVersion>& version);
  // Modal, holding the modal-dialog flag and the top window.
  int exec() override;
  void showSplash();
  // The start-up step ran: the splash goes.
  void startupStepRan();
  bool splash() const { return v_Splash; }

  QLabel* productLabel() const { return v_Product; }
  QLabel* versionLabel() const { return v_Version; }
  QLabel* serverLabel() const { return v_Server; }
  QPushButton* okButton() const { return v_Ok; }

 private:
  QLabel* v_Product;
  QLabel* v_Version;
  QLabel* v_Server;
  QPushButton* v_Ok;
  bool v_Splash = false;
};

// The server's version when the control connection is up and identified.
std::optional<TArrayVersion> connectedServerVersion(SessionController& controller);

// The About box over the top window, modal, with the server's version when
// connected.
void showAbout(SessionController& controller, const TArrayVersion& programVersion);

}  // namespace velmar
