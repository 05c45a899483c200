#pragma once
// Drives a modal window the way a user would: each step waits (on a timer
// of the event loop the modal window runs) for the active modal window that
// the step's type and predicate accept, then acts on it. Steps run in order;
// each is given the window it found. A step not taken within the time limit
// fails the test.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace velmar::test {

template <typename Window>
class ModalStep : public QObject {
 public:
  ModalStep(std::function<void(Window*)> action, std::function<bool(Window*)> accept = {}, int limitMs = 10000)
      : v_Action(std::move(action)), v_Accept(std::move(accept)) {
    v_Timer.setInterval(5);
    QObject::connect(&v_Timer, &QTimer::timeout, this, [this] { poll(); });
    v_Timer.start();
    v_Left = limitMs / 5;
  }
  ~ModalStep() override { EXPECT_TRUE(v_Done) << "no matching modal window came up"; }
  bool done() const { return v_Done; }

 private:
  void poll() {
    auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
    if (w && w->isVisible() && (!v_Accept || v_Accept(w))) {
      v_Timer.stop();
      v_Done = true;
      v_Action(w);
    } else if (--v_Left <= 0) {
      v_Timer.stop();
    }
  }

  std::function<void(Window*)> v_Action;
  std::function<bool(Window*)> v_Accept;
  QTimer v_Timer;
  int v_Left = 0;
  bool v_Done = false;
};

}  // namespace velmar::test

namespace velmar::test {

// Closes whatever modal dialog is still up after `limitMs`, failing the
// test: a window that should have closed by itself does not hang the run.
class ModalWatchdog {
 public:
  explicit ModalWatchdog(int limitMs = 20000) {
    v_Timer.setSingleShot(true);
    QObject::connect(&v_Timer, &QTimer::timeout, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "modal window still open: " << d->windowTitle().toStdString();
        d->done(QDialog::Rejected);
      }
    });
    v_Timer.start(limitMs);
  }

 private:
  QTimer v_Timer;
};

}  // namespace velmar::test
