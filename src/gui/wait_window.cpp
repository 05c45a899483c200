#include "gui/wait_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/top_window.h"

namespace velmar {

WaitConnectionWindow::WaitConnectionWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Aguarde conexão"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  v_Stop = new QPushButton(QStringLiteral("Parar"), this);
  v_Stop->setToolTip(QStringLiteral("Cancela Transação"));
  connect(v_Stop, &QPushButton::clicked, this, [this] {
    if (v_StopAction) v_StopAction();
  });
  // The caption said again inside, where a window manager shows no title.
  auto* text = new QLabel(QStringLiteral("Aguarde conexão..."), this);
  text->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(v_Stop, 0, Qt::AlignHCenter);
  setMinimumWidth(220);
}

void WaitConnectionWindow::reject() {
  // Escape or the title bar's close stop the wait like "Parar".
  if (v_StopAction) v_StopAction();
}

WaitConnectionView::WaitConnectionView(std::function<void()> cancel)
    : v_Cancel(std::move(cancel)), v_Window(std::make_unique<WaitConnectionWindow>()) {}

WaitConnectionView::~WaitConnectionView() = default;

void WaitConnectionView::p_Mostra(const std::function<void()>& parar) {
  v_Window->setStop([this, parar] {
    parar();
    if (v_Cancel) v_Cancel();
  });
  if (QWidget* owner = TopWindow::current()) {
    // Over the window that asked for the connection.
    v_Window->adjustSize();
    v_Window->move(owner->frameGeometry().center() - v_Window->rect().center());
  }
  v_Window->show();
}

void WaitConnectionView::p_Esconde() {
  v_Window->hide();
  v_Window->setStop({});
}

}  // namespace velmar
