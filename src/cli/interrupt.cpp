#include "cli/interrupt.hpp"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include "base/win32.hpp"
#endif

namespace tavrin::cli {

namespace {

std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the note is written from a signal handler");

void note(int signal) {
  int none = 0;
  noted.compare_exchange_strong(none, signal);  // the first signal counts
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    note(SIGINT);
    return TRUE;
  }
  return FALSE;
}
#else
extern "C" void on_signal(int signal) { note(signal); }
#endif

}  // namespace

void install_interrupt_handlers() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads of FFmpeg's output go on; the note is polled per line
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal went away
#endif
}

int interrupt_signal() { return noted.load(); }

}  // namespace tavrin::cli
