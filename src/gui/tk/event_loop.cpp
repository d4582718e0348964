// The event loop of the bridge, and the timers that run in it.

#include "gui/tk/interp.hpp"

#include "gui/tk/interp_impl.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tavrin::tk {

void Interp::Impl::fire(ClientData data) {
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

}  // namespace tavrin::tk
