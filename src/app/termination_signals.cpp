/*
 * Catches SIGINT and SIGTERM through a self-pipe: the handler records the signal and writes one
 * byte, and a QSocketNotifier on the read end runs the callback from the event loop. The pipe,
 * caught signal and saved dispositions are file-level statics, so one object at a time.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velmar {

namespace {

volatile sig_atomic_t s_Caught = 0;
int s_Pipe[2] = {-1, -1};
struct sigaction s_Before[2];
constexpr int c_Signals[2] = {SIGINT, SIGTERM};

void handler(int sig) {
  if (s_Caught != 0) {
    // Asked twice: no more waiting for the clean-up.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  s_Caught = sig;
  // errno is kept because write may change it under the interrupted code.
  const int saved = errno;
  const char byte = 1;
  // The non-blocking write end drops the byte when the pipe is full rather than block; one waiting
  // byte suffices.
  [[maybe_unused]] const ssize_t n = ::write(s_Pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : v_OnSignal(std::move(onSignal)) {
  if (::pipe2(s_Pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
  v_Notifier = std::make_unique<QSocketNotifier>(s_Pipe[0], QSocketNotifier::Read);
  QObject::connect(v_Notifier.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (::read(s_Pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (v_OnSignal) v_OnSignal();
  });
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns
  for (int i = 0; i < 2; ++i) ::sigaction(c_Signals[i], &sa, &s_Before[i]);
}

TerminationSignals::~TerminationSignals() {
  // Old handlers return before the pipe closes, so no handler writes to a closed descriptor.
  for (int i = 0; i < 2; ++i) ::sigaction(c_Signals[i], &s_Before[i], nullptr);
  v_Notifier.reset();
  ::close(s_Pipe[0]);
  ::close(s_Pipe[1]);
  s_Pipe[0] = s_Pipe[1] = -1;
}

int TerminationSignals::caught() { return s_Caught; }

void TerminationSignals::reraise() {
  const int sig = s_Caught;
  if (sig == 0) return;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace velmar
