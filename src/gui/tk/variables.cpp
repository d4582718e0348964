// Global Tcl variables, read and written as values, and Var, one bound to a control.

#include "gui/tk/interp.hpp"

#include "gui/tk/interp_impl.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tavrin::tk {

std::string Interp::get(std::string_view variable) {
  impl_->check_thread();
  const Obj name = _text_obj(variable);
  const Impl::Direct direct(*impl_, nullptr, "a read of a variable", false);  // its traces run
  Tcl_Obj* value = Tcl_ObjGetVar2(impl_->interp, name.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  // An unset variable gives null, and TCL_LEAVE_ERR_MSG has put the reason in the result that
  // throw_result reads.
  if (!value) impl_->throw_result();
  return _obj_text(value);
}

void Interp::set(std::string_view variable, std::string_view value) {
  impl_->check_thread();
  // Both values hold a reference of their own across the write, so they last while its traces run.
  const Obj name = _text_obj(variable);
  const Obj text = _text_obj(value);
  const Impl::Direct direct(*impl_, nullptr, "a write of a variable", false);  // its traces run
  if (!Tcl_ObjSetVar2(impl_->interp, name.get(), nullptr, text.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    impl_->throw_result();
}

// Only a pointer to the interpreter is kept, so it must outlive the Var. A default-constructed Var
// has none, and get and set must not be called on it.
Var::Var(Interp& tk, std::string name, std::string_view initial) : tk_(&tk), name_(std::move(name)) {
  tk_->set(name_, initial);
}

std::string Var::get() const { return tk_->get(name_); }

void Var::set(std::string_view value) const { tk_->set(name_, value); }

}  // namespace tavrin::tk
