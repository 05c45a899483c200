/*
 * Builds the About dialog from three centred labels and an OK button; the server line stays hidden
 * until setServerVersion gets a version. The same object can first act as a non-modal splash that
 * startupStepRan closes once. showAbout shows it modally with the connected server's version.
 */
#include "gui/about_window.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/file_version.h"
#include "gui/top_window.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"

namespace velmar {
namespace {

QString versionText(const TArrayVersion& v) {
  // Only the first four version fields are formatted.
  return QString::fromStdString(f_TextoVersao({v[0], v[1], v[2], v[3]}));
}

}  // namespace

AboutWindow::AboutWindow(const TArrayVersion& programVersion, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Sobre"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  v_Product = new QLabel(QStringLiteral("Velmarion Cliente"), this);
  QFont big = v_Product->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  v_Product->setFont(big);
  v_Product->setAlignment(Qt::AlignCenter);
  v_Version = new QLabel(versionText(programVersion), this);
  v_Version->setAlignment(Qt::AlignCenter);
  v_Server = new QLabel(this);
  v_Server->setAlignment(Qt::AlignCenter);
  v_Server->hide();
  v_Ok = new QPushButton(QStringLiteral("OK"), this);
  v_Ok->setDefault(true);
  connect(v_Ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(v_Ok);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->addWidget(v_Product);
  layout->addWidget(v_Version);
  layout->addWidget(v_Server);
  layout->addSpacing(12);
  layout->addLayout(buttons);
}

void AboutWindow::setServerVersion(const std::optional<TArrayVersion>& version) {
  // An empty optional clears and hides the line, so a later call can hide a line shown earlier.
  v_Server->setText(version ? QStringLiteral("Servidor: ") + versionText(*version) : QString());
  v_Server->setVisible(version.has_value());
}

int AboutWindow::exec() {
  ModalScope scope(this);
  return QDialog::exec();
}

void AboutWindow::showSplash() {
  v_Splash = true;
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setModal(false);
  // Cut off above the OK button: nothing to press, start-up closes it.
  v_Ok->hide();
  // Resizing after hiding OK shrinks the window to fit the labels alone.
  adjustSize();
  show();
}

void AboutWindow::startupStepRan() {
  // Only the first call after showSplash closes the window; later calls, or calls with no splash,
  // do nothing.
  if (!v_Splash) return;
  v_Splash = false;
  close();
}

std::optional<TArrayVersion> connectedServerVersion(SessionController& controller) {
  // Any state but Connected gives no version.
  if (controller.connectionState() != SessionController::ConnectionState::Connected) return std::nullopt;
  const TArrayVersion& v = controller.engine().connection.v_IdServidor.v_VersaoProgRemoto;
  if (v == TArrayVersion{}) return std::nullopt;  // not identified
  return v;
}

void showAbout(SessionController& controller, const TArrayVersion& programVersion) {
  // The dialog lives on the stack for the modal call, parented to the current top window.
  AboutWindow about(programVersion, TopWindow::current());
  about.setServerVersion(connectedServerVersion(controller));
  about.exec();
}

}  // namespace velmar
