#pragma once
// The QCoreApplication that event-driven tests need, made on first use on
// the test thread and kept for the whole run.

#include <QCoreApplication>

namespace velmar::test {

inline QCoreApplication& qtApp() {
  if (QCoreApplication* app = QCoreApplication::instance()) return *app;
  static int argc = 1;
  static char name[] = "velmar_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: it must outlive every component made by the tests.
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace velmar::test
