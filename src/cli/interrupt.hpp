#pragma once
// Ctrl-C while tavrin-cli runs: the signal is only noted, and the program stops at its
// next safe point. During the encode that point comes with FFmpeg's next progress line:
// the encode's cancel test reads the note, FFmpeg is stopped and reaped, and the
// program exits with 128 + the signal's number (130 for Ctrl-C). Between files the note
// is read after each probe and each pause scan. No child is left running.

namespace tavrin::cli {

// Notes SIGINT, SIGTERM and SIGHUP (POSIX), or Ctrl-C and Ctrl-Break (the Windows console),
// instead of ending the program. Call once, before any child is started.
void install_interrupt_handlers();

// The number of the first signal noted (SIGINT is 2; Ctrl-C and Ctrl-Break on Windows
// count as SIGINT), or 0 while none has arrived.
int interrupt_signal();

}  // namespace tavrin::cli
