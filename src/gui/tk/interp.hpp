#pragma once
// The Tk bridge: the only way the window talks to Tcl/Tk.
//
// - A call is a list of words evaluated with Tcl_EvalObjv: every word reaches Tcl as
//   one list element, so outside text (file names, messages) is shown, never run.
//   Bind scripts handed to Tk are fixed text made of a bridge command name and
//   %-substitutions only.
// - C++ callbacks become Tcl commands through `command`; the bridge owns them. A C++
//   exception never unwinds through Tcl: the trampoline turns it into TCL_ERROR.
// - A non-OK Tcl result becomes a TclError carrying the result and errorInfo.
// - Every call checks that it runs on the thread that created the interpreter; worker
//   threads never touch Tcl, not even to make a value.
// tk.h stays inside the bridge's .cpp files.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gui/tk/obj.hpp"

struct Tcl_Interp;

namespace tavrin::tk {

// A Tcl evaluation that did not end in TCL_OK. what() is the Tcl result.
class TclError : public std::runtime_error {
 public:
  TclError(const std::string& result, std::string error_info)
      : std::runtime_error(result), error_info_(std::move(error_info)) {}
  std::string result() const { return what(); }
  const std::string& error_info() const { return error_info_; }

 private:
  std::string error_info_;
};

// Tcl or Tk used from a thread other than the interpreter's.
class WrongThread : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One word of a command: text, a number, or a ready Tcl value (for example a list).
class Arg {
 public:
  Arg(const char* text);
  Arg(std::string_view text);
  Arg(const std::string& text) : Arg(std::string_view(text)) {}
  // Integers become their number. A character or a truth value is refused: a char is
  // text (pass a string) and a bool is easily a slip (pass 1 or 0, or "true").
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
  Arg(T value) : Arg(static_cast<long long>(value), 0) {}
  Arg(bool) = delete;
  Arg(char) = delete;
  Arg(double value);
  Arg(Obj value) : obj_(std::move(value)) {}

  const Obj& obj() const { return obj_; }

 private:
  Arg(long long value, int);
  Obj obj_;
};

// A Tcl byte array holding `data` unchanged (image data for `image create photo -data`).
Obj bytes(std::string_view data);

// A Tcl list whose elements are the given words.
Obj list(std::initializer_list<Arg> items);
Obj list(const std::vector<Arg>& items);

using Words = std::vector<std::string>;
// A C++ command: receives the words after the command name.
using Callback = std::function<void(const Words& args)>;
using TimerId = std::uint64_t;

class Interp {
 public:
  // Finds the Tcl library, keeps the system encoding UTF-8, creates the interpreter
  // and loads Tk (which opens the main window "."). Throws TclError when Tk cannot
  // start (for example without a display).
  Interp();
  // Destroys the main window if it still exists (its <Destroy> bindings still run),
  // deletes pending timers, then the interpreter.
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Evaluates one command, each word one list element; returns the result text.
  std::string call(std::initializer_list<Arg> words);
  std::string call(const std::vector<Arg>& words);
  // As call, and splits the result as a Tcl list.
  std::vector<std::string> call_list(std::initializer_list<Arg> words);
  std::vector<std::string> split(const std::string& list_text);

  // Registers `fn` as a new Tcl command and returns its fully qualified name. With an
  // `owner` widget path, the command is deleted once that widget has been destroyed;
  // otherwise it lives until `forget` or the end of the interpreter.
  std::string command(Callback fn, std::string_view owner = {});
  // Deletes a command made by `command`; nothing happens when it is already gone.
  void forget(const std::string& name);

  // Runs `fn` once, `ms` milliseconds from now, on this thread's event loop.
  TimerId after(int ms, std::function<void()> fn);
  // Drops a pending timer; nothing happens when it has fired or was cancelled.
  void cancel(TimerId id);
  bool pending(TimerId id) const;

  // Global variables, read and written as values (never as script text).
  std::string get(std::string_view variable);
  void set(std::string_view variable, std::string_view value);

  // Whether Tk's main window "." still exists.
  bool alive() const;
  // Runs the event loop until the main window has been destroyed.
  void run();
  // Handles one event; with wait = false returns false at once when none is ready.
  bool do_one_event(bool wait);
  // Handles events for `span`, waiting for them when none is ready; every timer that
  // falls due within the span has run when it returns.
  void run_for(std::chrono::milliseconds span);
  // Tk's `update`: all pending events and idle work.
  void update();

  // Throws WrongThread unless called on the interpreter's thread.
  void check_thread() const;
  // Failures of callbacks, timers and bindings that had no caller to go to; each is
  // also written to standard error.
  int background_errors() const;
  // Timers and idle callbacks of ours that ran nested inside a call from C++ that does
  // not run the event loop (each also written to standard error). Never more than 0:
  // a Tk command runs no pending work in its middle.
  int nested_fires() const;

  // For the bridge's own .cpp files (dialogs, images), which include tk.h.
  Tcl_Interp* raw() const;
  // The X display's resources as the desktop set them (the RESOURCE_MANAGER text, such
  // as "Xft.dpi:\t144\n"); "" where there are none or the window system is not X11.
  std::string x_resources() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// From now on a panic of Tcl (its own check of its memory or state failed) prints its
// message on standard error and crashes the program at once, leaving a backtrace to the
// debugger or the system's crash report, instead of Tcl's message box waiting for a
// click. For tests and debugging.
void crash_on_panic();

// A global Tcl variable bound to a control: the control's value, as text.
class Var {
 public:
  Var() = default;
  Var(Interp& tk, std::string name, std::string_view initial);
  std::string get() const;
  void set(std::string_view value) const;
  const std::string& name() const { return name_; }

 private:
  Interp* tk_ = nullptr;
  std::string name_;
};

}  // namespace tavrin::tk
