#pragma once
// The inside of Interp, shared by the bridge's files that make it up: interp.cpp
// (values, the interpreter's start and end, calls and commands), event_loop.cpp (timers
// and the event loop) and variables.cpp. For those files alone: it includes tcl.h,
// which only the bridge's own library sees, and never tk.h.

#include <tcl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/tk/interp.hpp"

namespace tavrin::tk {

using Size = int;  // Tcl 8.6 counts lengths in int

// A new Tcl string value holding `text`, and the text of a Tcl value.
Obj _text_obj(std::string_view text);
std::string _obj_text(Tcl_Obj* value);

struct Interp::Impl {
  struct Command {
    std::shared_ptr<Callback> fn;  // a running call keeps its own copy alive
    Impl* impl;
    std::string name;
  };
  struct Timer {
    Impl* impl;
    TimerId id;
    Tcl_TimerToken token;
    std::function<void()> fn;
  };
  struct Owner {
    Impl* impl;
    std::string path;
    std::vector<std::string> commands;
  };

  Tcl_Interp* interp = nullptr;
  std::thread::id thread = std::this_thread::get_id();
  std::uint64_t next_command = 0;
  TimerId next_timer = 0;
  std::map<TimerId, std::unique_ptr<Timer>> timers;
  std::map<std::string, std::unique_ptr<Owner>> owners;
  std::vector<std::string> doomed;  // commands of destroyed owners, deleted when idle
  bool forget_scheduled = false;
  bool closing = false;
  int background_errors = 0;

  // The calls from C++ into Tcl open on this thread, innermost last, each with whether
  // it runs the event loop itself (update, vwait, a dialog): only inside those, or in
  // the event loop, may a timer of ours fire. One that fires anywhere else has been run
  // by a Tk command nested in the middle of its caller, whose state it can change under
  // its feet; such fires are counted and reported.
  struct OpenCall {
    Tcl_Obj* command;  // the call's first word, or null
    const char* what;  // what the call is, when it has no word of its own
    bool runs_loop;
  };
  std::vector<OpenCall> open_calls;
  int nested_fires = 0;

  // While it lives, Tcl services no event outside the event loop: a Tk command called
  // from C++ runs no timer, idle callback or window event in its middle. Tk on Windows
  // ends each of its window procedures with Tcl_ServiceAll, which services everything
  // pending whenever servicing is on; Tcl starts with it off and holds it off in the
  // event loop, but Tk turns it on for its modal loops (native dialogs, menus, moving or
  // sizing the window), and a call made while one of those runs would otherwise have
  // the window's own work run nested inside it.
  class Direct {
   public:
    Direct(Impl& impl, Tcl_Obj* command, const char* what, bool runs_loop)
        : impl_(impl), mode_(Tcl_SetServiceMode(TCL_SERVICE_NONE)) {
      impl_.open_calls.push_back({command, what, runs_loop});
    }
    ~Direct() {
      impl_.open_calls.pop_back();
      Tcl_SetServiceMode(mode_);
    }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

   private:
    Impl& impl_;
    int mode_;
  };

  // Counts and reports a callback of ours (`what`) that runs nested in a call that does
  // not run the event loop.
  void check_not_nested(const char* what);

  void check_thread() const {
    if (std::this_thread::get_id() != thread)
      throw WrongThread("Tcl/Tk used from a thread other than the window thread");
  }

  // A failure that has no caller to go to: counted, and written to standard error.
  void background_failure(const std::string& what);
  // Throws the interpreter's result as a TclError, with its errorInfo.
  [[noreturn]] void throw_result() const;
  // Evaluates `words` as one command; returns the result text.
  std::string eval(const std::vector<Arg>& words);

  // What Tcl calls back: the trampoline of every C++ command and the deletion of its
  // record (interp.cpp), a timer that fires (event_loop.cpp), and the deletion, once Tk
  // is idle, of the commands of owners destroyed (interp.cpp).
  static int trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void delete_command(ClientData data);
  static void fire(ClientData data);
  static void forget_doomed(ClientData data);
  // The widget of `owner` has been destroyed; frees `owner`.
  void owner_destroyed(Owner* owner);
};

}  // namespace tavrin::tk
