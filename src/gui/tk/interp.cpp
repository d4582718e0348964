// The bridge to Tcl/Tk in one file, over the usual length on purpose: the rule on which
// thread may make Tcl values, and the order in which an interpreter, its timers and its
// commands are made and taken down, are kept together here.

#include "gui/tk/interp.hpp"

#include "gui/tk/fonts.hpp"

#include <tcl.h>
#include <tk.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <algorithm>
#include <thread>
#include <utility>

#ifdef _WIN32
#include "base/win32.hpp"

#include <filesystem>

#include "base/pathtext.hpp"
#endif

namespace tavrin::tk {

namespace {

#ifdef _WIN32
// The Windows build ships Tcl's and Tk's script libraries in lib/ beside the program;
// point the interpreter at them before it looks elsewhere.
void use_bundled_libraries(Tcl_Interp* interp) {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return;
  buffer.resize(n);
  const std::filesystem::path lib = std::filesystem::path(buffer).parent_path() / "lib";
  std::error_code ec;
  if (!std::filesystem::exists(lib / "tcl8.6" / "init.tcl", ec)) return;
  const std::string tcl = path_text((lib / "tcl8.6").generic_wstring());
  const std::string tk = path_text((lib / "tk8.6").generic_wstring());
  Tcl_SetVar2(interp, "tcl_library", nullptr, tcl.c_str(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "tk_library", nullptr, tk.c_str(), TCL_GLOBAL_ONLY);
}
#else
void use_bundled_libraries(Tcl_Interp*) {}
#endif

using Size = int;  // Tcl 8.6 counts lengths in int

Obj text_obj(std::string_view text) {
  return Obj(Tcl_NewStringObj(text.data(), static_cast<Size>(text.size())));
}

std::string obj_text(Tcl_Obj* value) {
  Size length = 0;
  const char* bytes = Tcl_GetStringFromObj(value, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

void say_on_stderr(const std::string& what) { std::fprintf(stderr, "tavrin: %s\n", what.c_str()); }

// The thread of the latest interpreter: Tcl values are made there and nowhere else.
std::atomic<std::thread::id> tcl_thread{};

void check_value_thread() {
  const std::thread::id owner = tcl_thread.load();
  if (owner != std::thread::id() && owner != std::this_thread::get_id())
    throw WrongThread("a Tcl value made on a thread other than the window thread");
}

}  // namespace

Arg::Arg(const char* text) : Arg(std::string_view(text)) {}
Arg::Arg(std::string_view text) {
  check_value_thread();
  obj_ = text_obj(text);
}
Arg::Arg(long long value, int) {
  check_value_thread();
  obj_ = Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value)));
}
Arg::Arg(double value) {
  check_value_thread();
  obj_ = Obj(Tcl_NewDoubleObj(value));
}

Obj bytes(std::string_view data) {
  check_value_thread();
  return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()), static_cast<Size>(data.size())));
}

Obj list(const std::vector<Arg>& items) {
  check_value_thread();
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const Arg& item : items) objs.push_back(item.obj().get());
  return Obj(Tcl_NewListObj(static_cast<Size>(objs.size()), objs.data()));
}

Obj list(std::initializer_list<Arg> items) { return list(std::vector<Arg>(items)); }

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

  // Whether the command named by `word` runs the event loop until it returns.
  static bool runs_loop(Tcl_Obj* word) {
    static constexpr std::string_view LOOPS[] = {"update", "vwait", "tkwait", "tk_messageBox", "tk_getOpenFile",
                                                 "tk_getSaveFile", "tk_chooseDirectory", "tk_dialog", "tk_popup"};
    const char* name = Tcl_GetString(word);
    return std::find(std::begin(LOOPS), std::end(LOOPS), std::string_view(name)) != std::end(LOOPS);
  }

  // Counts and reports a callback of ours (`what`) that runs nested in a call that does
  // not run the event loop.
  void check_not_nested(const char* what) {
    if (open_calls.empty() || open_calls.back().runs_loop) return;
    ++nested_fires;
    const OpenCall& call = open_calls.back();
    say_on_stderr(std::string(what) + " ran nested inside \"" +
                  (call.command ? Tcl_GetString(call.command) : call.what) + "\", outside the event loop");
  }

  void check_thread() const {
    if (std::this_thread::get_id() != thread)
      throw WrongThread("Tcl/Tk used from a thread other than the window thread");
  }

  void background_failure(const std::string& what) {
    ++background_errors;
    say_on_stderr(what);
  }

  [[noreturn]] void throw_result() const {
    const std::string result = obj_text(Tcl_GetObjResult(interp));
    Tcl_Obj* info = Tcl_GetVar2Ex(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    throw TclError(result, info ? obj_text(info) : std::string());
  }

  std::string eval(const std::vector<Arg>& words) {
    check_thread();
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Arg& word : words) objv.push_back(word.obj().get());
    const Direct direct(*this, objv.empty() ? nullptr : objv[0], "", !objv.empty() && runs_loop(objv[0]));
    if (Tcl_EvalObjv(interp, static_cast<Size>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK)
      throw_result();
    return obj_text(Tcl_GetObjResult(interp));
  }

  static int trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* command = static_cast<Command*>(data);
    const std::shared_ptr<Callback> fn = command->fn;
    try {
      command->impl->check_thread();
      Words args;
      args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
      for (int i = 1; i < objc; ++i) args.push_back(obj_text(objv[i]));
      Tcl_ResetResult(interp);
      (*fn)(args);
      Tcl_ResetResult(interp);
      return TCL_OK;
    } catch (const std::exception& e) {
      Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
    } catch (...) {
      Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
    }
    return TCL_ERROR;
  }

  static void delete_command(ClientData data) { delete static_cast<Command*>(data); }

  static void fire(ClientData data) {
    auto* timer = static_cast<Timer*>(data);
    Impl* impl = timer->impl;
    auto node = impl->timers.extract(timer->id);  // `timer` lives in node until we return
    impl->check_not_nested("a timer");
    try {
      node.mapped()->fn();
    } catch (const std::exception& e) {
      impl->background_failure(std::string("timer: ") + e.what());
    } catch (...) {
      impl->background_failure("timer: unknown C++ exception");
    }
  }

  static void owner_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* owner = static_cast<Owner*>(data);
    Impl* impl = owner->impl;
    // The widget's own <Destroy> bindings run after this handler and may still call
    // these commands, so they are deleted once Tk is idle.
    for (std::string& name : owner->commands) impl->doomed.push_back(std::move(name));
    impl->owners.erase(owner->path);  // frees `owner`
    if (!impl->forget_scheduled && !impl->closing) {
      impl->forget_scheduled = true;
      Tcl_DoWhenIdle(&Impl::forget_doomed, impl);
    }
  }

  static void forget_doomed(ClientData data) {
    auto* impl = static_cast<Impl*>(data);
    impl->check_not_nested("an idle callback");
    impl->forget_scheduled = false;
    const std::vector<std::string> names = std::exchange(impl->doomed, {});
    for (const std::string& name : names) Tcl_DeleteCommand(impl->interp, name.c_str());
  }
};

namespace {

std::once_flag tcl_started;

}  // namespace

Interp::Interp() : impl_(std::make_unique<Impl>()) {
  std::call_once(tcl_started, [] {
    Tcl_FindExecutable(nullptr);
    Tcl_SetSystemEncoding(nullptr, "utf-8");
    prefer_font_fallback();
  });
  const std::thread::id previous_thread = tcl_thread.exchange(impl_->thread);
  impl_->interp = Tcl_CreateInterp();
  Tcl_Interp* interp = impl_->interp;
  try {
    Tcl_SetVar2(interp, "argv0", nullptr, "tavrin", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argv", nullptr, "", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argc", nullptr, "0", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "tcl_interactive", nullptr, "0", TCL_GLOBAL_ONLY);
    use_bundled_libraries(interp);
    const Impl::Direct starting(*impl_, nullptr, "the start of Tk", false);
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
      throw TclError(obj_text(Tcl_GetObjResult(interp)), std::string());
    }
    call({"namespace", "eval", "::tavrin", ""});
    // Failures in bindings and Tk's own scripts go to standard error, never to a dialog.
    const std::string handler = command([this](const Words& args) {
      std::string what = args.empty() ? std::string("background error") : args[0];
      if (args.size() > 1) {
        try {
          what = call({"dict", "get", args[1], "-errorinfo"});
        } catch (const TclError&) {
        }
      }
      impl_->background_failure(what);
    });
    call({"interp", "bgerror", "", handler});
  } catch (...) {
    // No destructor runs for an object whose constructor failed: the interpreter, its
    // window and the thread marker are taken back here.
    if (Tk_Window main = Tk_MainWindow(interp)) Tk_DestroyWindow(main);
    Tcl_DeleteInterp(interp);
    impl_->interp = nullptr;
    impl_->owners.clear();
    tcl_thread.store(previous_thread);
    throw;
  }
}

Interp::~Interp() {
  if (!impl_->interp) return;
  if (std::this_thread::get_id() != impl_->thread) {
    say_on_stderr("the Tcl interpreter was destroyed on a foreign thread");
    std::abort();
  }
  Tcl_Interp* interp = impl_->interp;
  if (Tk_Window main = Tk_MainWindow(interp)) {
    const Impl::Direct closing(*impl_, nullptr, "the close of the main window", false);
    Tk_DestroyWindow(main);
  }
  impl_->closing = true;
  for (auto& [id, timer] : impl_->timers) Tcl_DeleteTimerHandler(timer->token);
  impl_->timers.clear();
  if (impl_->forget_scheduled) Tcl_CancelIdleCall(&Impl::forget_doomed, impl_.get());
  Tcl_DeleteInterp(interp);
  impl_->owners.clear();
}

std::string Interp::call(std::initializer_list<Arg> words) { return impl_->eval(std::vector<Arg>(words)); }

std::string Interp::call(const std::vector<Arg>& words) { return impl_->eval(words); }

std::vector<std::string> Interp::call_list(std::initializer_list<Arg> words) {
  return split(impl_->eval(std::vector<Arg>(words)));
}

std::vector<std::string> Interp::split(const std::string& list_text) {
  impl_->check_thread();
  const Obj value = text_obj(list_text);
  Size count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(impl_->interp, value.get(), &count, &items) != TCL_OK) impl_->throw_result();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (Size i = 0; i < count; ++i) out.push_back(obj_text(items[i]));
  return out;
}

std::string Interp::command(Callback fn, std::string_view owner) {
  impl_->check_thread();
  const std::string name = "::tavrin::cmd" + std::to_string(++impl_->next_command);
  auto* record = new Impl::Command{std::make_shared<Callback>(std::move(fn)), impl_.get(), name};
  Tcl_CreateObjCommand(impl_->interp, name.c_str(), &Impl::trampoline, record, &Impl::delete_command);
  if (!owner.empty()) {
    auto found = impl_->owners.find(std::string(owner));
    if (found == impl_->owners.end()) {
      Tk_Window window = Tk_NameToWindow(impl_->interp, std::string(owner).c_str(), Tk_MainWindow(impl_->interp));
      if (!window) {
        Tcl_DeleteCommand(impl_->interp, name.c_str());
        impl_->throw_result();
      }
      auto record_owner = std::make_unique<Impl::Owner>(Impl::Owner{impl_.get(), std::string(owner), {}});
      Tk_CreateEventHandler(window, StructureNotifyMask, &Impl::owner_event, record_owner.get());
      found = impl_->owners.emplace(std::string(owner), std::move(record_owner)).first;
    }
    found->second->commands.push_back(name);
  }
  return name;
}

void Interp::forget(const std::string& name) {
  impl_->check_thread();
  Tcl_DeleteCommand(impl_->interp, name.c_str());
}

TimerId Interp::after(int ms, std::function<void()> fn) {
  impl_->check_thread();
  const TimerId id = ++impl_->next_timer;
  auto timer = std::make_unique<Impl::Timer>(Impl::Timer{impl_.get(), id, nullptr, std::move(fn)});
  timer->token = Tcl_CreateTimerHandler(ms, &Impl::fire, timer.get());
  impl_->timers.emplace(id, std::move(timer));
  return id;
}

void Interp::cancel(TimerId id) {
  impl_->check_thread();
  auto found = impl_->timers.find(id);
  if (found == impl_->timers.end()) return;
  Tcl_DeleteTimerHandler(found->second->token);
  impl_->timers.erase(found);
}

bool Interp::pending(TimerId id) const {
  impl_->check_thread();
  return impl_->timers.count(id) != 0;
}

std::string Interp::get(std::string_view variable) {
  impl_->check_thread();
  const Obj name = text_obj(variable);
  const Impl::Direct direct(*impl_, nullptr, "a read of a variable", false);  // its traces run
  Tcl_Obj* value = Tcl_ObjGetVar2(impl_->interp, name.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!value) impl_->throw_result();
  return obj_text(value);
}

void Interp::set(std::string_view variable, std::string_view value) {
  impl_->check_thread();
  const Obj name = text_obj(variable);
  const Obj text = text_obj(value);
  const Impl::Direct direct(*impl_, nullptr, "a write of a variable", false);  // its traces run
  if (!Tcl_ObjSetVar2(impl_->interp, name.get(), nullptr, text.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    impl_->throw_result();
}

bool Interp::alive() const {
  impl_->check_thread();
  return Tk_MainWindow(impl_->interp) != nullptr;
}

void Interp::run() {
  impl_->check_thread();
  const Impl::Direct loop(*impl_, nullptr, "the event loop", true);
  while (Tk_MainWindow(impl_->interp) != nullptr) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

bool Interp::do_one_event(bool wait) {
  impl_->check_thread();
  const Impl::Direct loop(*impl_, nullptr, "the event loop", true);
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
}

void Interp::run_for(std::chrono::milliseconds span) {
  impl_->check_thread();
  const Impl::Direct loop(*impl_, nullptr, "the event loop", true);
  // The end of the span is a timer of its own. Tcl runs timers in the order in which
  // they fall due, so every timer due within the span runs before this one, however
  // long single events take: a loop that only watched the clock could spend the whole
  // span on a few slow window-system events (Wine maps a new window in tens of
  // milliseconds) and return before a due timer had its turn.
  bool over = false;
  const Tcl_TimerToken end = Tcl_CreateTimerHandler(
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(span.count(), 0)),
      [](ClientData data) { *static_cast<bool*>(data) = true; }, &over);
  (void)end;  // it has fired when the loop ends
  while (!over) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void Interp::update() { call({"update"}); }

void Interp::check_thread() const { impl_->check_thread(); }

int Interp::background_errors() const { return impl_->background_errors; }

int Interp::nested_fires() const { return impl_->nested_fires; }

Tcl_Interp* Interp::raw() const {
  impl_->check_thread();
  return impl_->interp;
}

namespace {

void panic_and_crash(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("tavrin: Tcl panicked: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  va_end(args);
  __builtin_trap();
}

}  // namespace

void crash_on_panic() { Tcl_SetPanicProc(&panic_and_crash); }

Var::Var(Interp& tk, std::string name, std::string_view initial) : tk_(&tk), name_(std::move(name)) {
  tk_->set(name_, initial);
}

std::string Var::get() const { return tk_->get(name_); }

void Var::set(std::string_view value) const { tk_->set(name_, value); }

}  // namespace tavrin::tk
