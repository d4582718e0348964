// The bridge to Tcl/Tk: Tcl values and the one thread that may make them, the
// interpreter's start and end, calls, and C++ commands with the trampoline that keeps
// C++ exceptions out of Tcl. The order in which an interpreter, its timers and its
// commands are made and taken down is kept together here, in its constructor and
// destructor. Timers and the event loop are in event_loop.cpp, variables in
// variables.cpp; what the three share of the interpreter is in interp_impl.hpp.

#include "gui/tk/interp.hpp"

#include "gui/tk/fonts.hpp"
#include "gui/tk/interp_impl.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
  // A return equal to the buffer size means the path was cut short; like a failure, it leaves both
  // variables unset, and Tcl searches its usual places.
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return;
  buffer.resize(n);
  const std::filesystem::path lib = std::filesystem::path(buffer).parent_path() / "lib";
  std::error_code ec;
  // The error_code overload keeps an unreadable folder from throwing: it counts as a missing
  // library.
  if (!std::filesystem::exists(lib / "tcl8.6" / "init.tcl", ec)) return;
  const std::string tcl = path_text((lib / "tcl8.6").generic_wstring());
  const std::string tk = path_text((lib / "tk8.6").generic_wstring());
  Tcl_SetVar2(interp, "tcl_library", nullptr, tcl.c_str(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "tk_library", nullptr, tk.c_str(), TCL_GLOBAL_ONLY);
}
#else
void use_bundled_libraries(Tcl_Interp*) {}
#endif

}  // namespace

// Makes no thread check itself, so callers do that first. The length is passed because a
// string_view need not end in a null character.
Obj _text_obj(std::string_view text) {
  return Obj(Tcl_NewStringObj(text.data(), static_cast<Size>(text.size())));
}

// The text is copied out because the pointer belongs to the value and lasts no longer than its
// string form.
std::string _obj_text(Tcl_Obj* value) {
  Size length = 0;
  const char* bytes = Tcl_GetStringFromObj(value, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

namespace {

void say_on_stderr(const std::string& what) { std::fprintf(stderr, "tavrin: %s\n", what.c_str()); }

// The thread of the latest interpreter: Tcl values are made there and nowhere else.
std::atomic<std::thread::id> tcl_thread{};

// Before the first interpreter the marker is the empty id, and any thread passes. The marker stays
// set when an interpreter ends, so values remain tied to that thread until another interpreter is
// constructed.
void check_value_thread() {
  const std::thread::id owner = tcl_thread.load();
  if (owner != std::thread::id() && owner != std::this_thread::get_id())
    throw WrongThread("a Tcl value made on a thread other than the window thread");
}

// Whether the command named by `word` runs the event loop until it returns.
bool runs_loop(Tcl_Obj* word) {
  static constexpr std::string_view LOOPS[] = {"update", "vwait", "tkwait", "tk_messageBox", "tk_getOpenFile",
                                               "tk_getSaveFile", "tk_chooseDirectory", "tk_dialog", "tk_popup"};
  // Only the first word is compared, exactly as written: "update idletasks" counts as running the
  // loop because its first word is "update", while "::update" would not match.
  const char* name = Tcl_GetString(word);
  return std::find(std::begin(LOOPS), std::end(LOOPS), std::string_view(name)) != std::end(LOOPS);
}

}  // namespace

Arg::Arg(const char* text) : Arg(std::string_view(text)) {}
Arg::Arg(std::string_view text) {
  // The check comes before the value is made, which is why obj_ is assigned in the body and not in
  // an initialiser: on a foreign thread Tcl must not even allocate.
  check_value_thread();
  obj_ = _text_obj(text);
}
// The int carries nothing. It sets this overload apart from the public integer template, which
// hands every integer type over as long long.
Arg::Arg(long long value, int) {
  check_value_thread();
  obj_ = Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value)));
}
Arg::Arg(double value) {
  check_value_thread();
  obj_ = Obj(Tcl_NewDoubleObj(value));
}

// A byte array is taken as it is, while a string value would have its bytes read as UTF-8, which
// image data seldom is.
Obj bytes(std::string_view data) {
  check_value_thread();
  return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()), static_cast<Size>(data.size())));
}

// The pointers are borrowed from `items`; the new list takes its own reference to each element, so
// it may outlive them.
Obj list(const std::vector<Arg>& items) {
  check_value_thread();
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const Arg& item : items) objs.push_back(item.obj().get());
  return Obj(Tcl_NewListObj(static_cast<Size>(objs.size()), objs.data()));
}

Obj list(std::initializer_list<Arg> items) { return list(std::vector<Arg>(items)); }

// Only the innermost open call counts. With "update" open inside a "configure", a timer may fire;
// with "configure" open inside "update", it is reported. An empty stack means the event loop
// itself is running the callback. The callback is reported, not stopped.
void Interp::Impl::check_not_nested(const char* what) {
  if (open_calls.empty() || open_calls.back().runs_loop) return;
  ++nested_fires;
  const OpenCall& call = open_calls.back();
  say_on_stderr(std::string(what) + " ran nested inside \"" +
                (call.command ? Tcl_GetString(call.command) : call.what) + "\", outside the event loop");
}

void Interp::Impl::background_failure(const std::string& what) {
  ++background_errors;
  say_on_stderr(what);
}

void Interp::Impl::throw_result() const {
  const std::string result = _obj_text(Tcl_GetObjResult(interp));
  Tcl_Obj* info = Tcl_GetVar2Ex(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
  throw TclError(result, info ? _obj_text(info) : std::string());
}

// `words` holds the references for the whole call, so the raw pointers in objv, and the one Direct
// keeps for reports, stay valid. TCL_EVAL_GLOBAL makes names resolve globally even when a callback
// calls in from inside a Tcl procedure. The result is copied because the next evaluation replaces
// it.
std::string Interp::Impl::eval(const std::vector<Arg>& words) {
  check_thread();
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const Arg& word : words) objv.push_back(word.obj().get());
  const Direct direct(*this, objv.empty() ? nullptr : objv[0], "", !objv.empty() && runs_loop(objv[0]));
  if (Tcl_EvalObjv(interp, static_cast<Size>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) throw_result();
  return _obj_text(Tcl_GetObjResult(interp));
}

int Interp::Impl::trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* command = static_cast<Command*>(data);
  // The callback may delete its own command, which frees `command` through delete_command. This
  // copy keeps the function alive until it returns, and `command` must not be touched after the
  // call.
  const std::shared_ptr<Callback> fn = command->fn;
  try {
    command->impl->check_thread();
    // objv[0] is the command's own name, so objc = 3 gives two arguments.
    Words args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) args.push_back(_obj_text(objv[i]));
    Tcl_ResetResult(interp);
    (*fn)(args);
    // Calls made by the callback leave their results in the interpreter; without this reset the
    // last of them would become the result of this command.
    Tcl_ResetResult(interp);
    return TCL_OK;
  } catch (const std::exception& e) {
    // For a TclError, what() is the Tcl result, so an error from a nested call reaches the outer
    // script with its message unchanged.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
  }
  return TCL_ERROR;
}

void Interp::Impl::delete_command(ClientData data) { delete static_cast<Command*>(data); }

void Interp::Impl::owner_destroyed(Owner* owner) {
  // The widget's own <Destroy> bindings run after Tk's event handler that tells of it,
  // and may still call these commands, so they are deleted once Tk is idle.
  for (std::string& name : owner->commands) doomed.push_back(std::move(name));
  owners.erase(owner->path);  // frees `owner`
  // One idle callback serves all the owners destroyed before it runs. While closing none is
  // scheduled, since deleting the interpreter removes the commands anyway.
  if (!forget_scheduled && !closing) {
    forget_scheduled = true;
    Tcl_DoWhenIdle(&Impl::forget_doomed, this);
  }
}

void Interp::Impl::forget_doomed(ClientData data) {
  auto* impl = static_cast<Impl*>(data);
  impl->check_not_nested("an idle callback");
  impl->forget_scheduled = false;
  // The flag is cleared and the list emptied before any command is deleted, so names added
  // meanwhile get an idle callback of their own and the loop never walks a changing vector.
  const std::vector<std::string> names = std::exchange(impl->doomed, {});
  for (const std::string& name : names) Tcl_DeleteCommand(impl->interp, name.c_str());
}

namespace {

std::once_flag tcl_started;

}  // namespace

Interp::Interp() : impl_(std::make_unique<Impl>()) {
  std::call_once(tcl_started, [] {
    // Process-wide set-up, done for the first interpreter only. Tcl_FindExecutable initialises the
    // library and picks an encoding from the locale, so it precedes both the first interpreter and
    // the switch to UTF-8.
    Tcl_FindExecutable(nullptr);
    Tcl_SetSystemEncoding(nullptr, "utf-8");
    prefer_font_fallback();
  });
  // The marker moves before any Arg is made below; if an earlier interpreter lived on another
  // thread, those values would otherwise throw WrongThread. The old id is kept to be restored on
  // failure.
  const std::thread::id previous_thread = tcl_thread.exchange(impl_->thread);
  impl_->interp = Tcl_CreateInterp();
  Tcl_Interp* interp = impl_->interp;
  try {
    Tcl_SetVar2(interp, "argv0", nullptr, "tavrin", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argv", nullptr, "", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argc", nullptr, "0", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "tcl_interactive", nullptr, "0", TCL_GLOBAL_ONLY);
    // Must come before Tcl_Init and Tk_Init, which read these variables to find their scripts.
    use_bundled_libraries(interp);
    // Lives to the end of the try block, so it covers the handler's set-up as well as Tk's start,
    // and is popped before the catch block runs.
    const Impl::Direct starting(*impl_, nullptr, "the start of Tk", false);
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
      throw TclError(_obj_text(Tcl_GetObjResult(interp)), std::string());
    }
    call({"namespace", "eval", "::tavrin", ""});
    // Failures in bindings and Tk's own scripts go to standard error, never to a dialog.
    const std::string handler = command([this](const Words& args) {
      std::string what = args.empty() ? std::string("background error") : args[0];
      if (args.size() > 1) {
        try {
          // Tcl passes the message and a dictionary of return options. The full trace replaces the
          // message when the dictionary has one; otherwise the caught error leaves the message as
          // it was.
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
  // Tcl cannot be taken down from another thread, and a destructor cannot report this by throwing,
  // so the program ends here.
  if (std::this_thread::get_id() != impl_->thread) {
    say_on_stderr("the Tcl interpreter was destroyed on a foreign thread");
    std::abort();
  }
  Tcl_Interp* interp = impl_->interp;
  if (Tk_Window main = Tk_MainWindow(interp)) {
    // <Destroy> callbacks still run in here with the interpreter, owners and timers intact.
    // `closing` is still false, so owner_destroyed may schedule the idle callback that is
    // cancelled below.
    const Impl::Direct closing(*impl_, nullptr, "the close of the main window", false);
    Tk_DestroyWindow(main);
  }
  impl_->closing = true;
  // Each handler is taken from Tcl before the record it belongs to is freed.
  for (auto& [id, timer] : impl_->timers) Tcl_DeleteTimerHandler(timer->token);
  impl_->timers.clear();
  if (impl_->forget_scheduled) Tcl_CancelIdleCall(&Impl::forget_doomed, impl_.get());
  Tcl_DeleteInterp(interp);
  // Owner records go after the windows, because Tk's event handlers hold raw pointers to them.
  impl_->owners.clear();
}

std::string Interp::call(std::initializer_list<Arg> words) { return impl_->eval(std::vector<Arg>(words)); }

std::string Interp::call(const std::vector<Arg>& words) { return impl_->eval(words); }

std::vector<std::string> Interp::call_list(std::initializer_list<Arg> words) {
  return split(impl_->eval(std::vector<Arg>(words)));
}

// "a {b c}" gives "a" and "b c"; an empty text gives no elements; an unclosed brace throws
// TclError. `items` points into `value`, which must live until the elements are copied.
std::vector<std::string> Interp::split(const std::string& list_text) {
  impl_->check_thread();
  const Obj value = _text_obj(list_text);
  Size count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(impl_->interp, value.get(), &count, &items) != TCL_OK) impl_->throw_result();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (Size i = 0; i < count; ++i) out.push_back(_obj_text(items[i]));
  return out;
}

std::string Interp::command(Callback fn, std::string_view owner) {
  impl_->check_thread();
  // The counter only goes up, so a name kept after its command was deleted cannot reach a newer
  // command.
  const std::string name = "::tavrin::cmd" + std::to_string(++impl_->next_command);
  // Tcl holds the record from here on: delete_command frees it however the command comes to be
  // deleted.
  auto* record = new Impl::Command{std::make_shared<Callback>(std::move(fn)), impl_.get(), name};
  Tcl_CreateObjCommand(impl_->interp, name.c_str(), &Impl::trampoline, record, &Impl::delete_command);
  if (!owner.empty()) {
    auto found = impl_->owners.find(std::string(owner));
    if (found == impl_->owners.end()) {
      Tk_Window window = Tk_NameToWindow(impl_->interp, std::string(owner).c_str(), Tk_MainWindow(impl_->interp));
      if (!window) {
        // For an unknown widget the new command is taken back, which frees the record and its
        // function, and the message left by Tk_NameToWindow is thrown.
        Tcl_DeleteCommand(impl_->interp, name.c_str());
        impl_->throw_result();
      }
      auto record_owner = std::make_unique<Impl::Owner>(Impl::Owner{impl_.get(), std::string(owner), {}});
      // One handler per widget path serves all its commands; later ones only add their names. The
      // mask also delivers moves, resizes and mappings, hence the test of the type. The lambda
      // captures nothing, as Tk needs a plain function pointer, and the Owner's address stays
      // fixed when its unique_ptr moves into the map.
      const auto owner_event = [](ClientData data, XEvent* event) {
        auto* destroyed = static_cast<Impl::Owner*>(data);
        if (event->type == DestroyNotify) destroyed->impl->owner_destroyed(destroyed);
      };
      Tk_CreateEventHandler(window, StructureNotifyMask, owner_event, record_owner.get());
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

void Interp::check_thread() const { impl_->check_thread(); }

int Interp::background_errors() const { return impl_->background_errors; }

int Interp::nested_fires() const { return impl_->nested_fires; }

std::string Interp::x_resources() const {
  impl_->check_thread();
#if !defined(_WIN32) && !defined(__APPLE__)
  // The main window may already be gone, and Xlib returns null when the property is not set; both
  // give the empty string.
  if (Tk_Window main = Tk_MainWindow(impl_->interp)) {
    if (const char* text = XResourceManagerString(Tk_Display(main))) return text;
  }
#endif
  return "";
}

Tcl_Interp* Interp::raw() const {
  impl_->check_thread();
  return impl_->interp;
}

namespace {

// Tcl expects a panic procedure not to return. The message is flushed first because the trap ends
// the program without any exit work.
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

}  // namespace tavrin::tk
