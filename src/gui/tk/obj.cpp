/*
 * Counts references to Tcl values so that each holder gives back exactly the one reference it
 * took; a null value is held without being counted, and a moved-from Obj is left in that state.
 */
#include "gui/tk/obj.hpp"

#include <tcl.h>

#include <utility>

namespace tavrin::tk {

Obj::Obj(Tcl_Obj* value) noexcept : value_(value) {
  if (value_) Tcl_IncrRefCount(value_);
}

Obj::Obj(const Obj& other) noexcept : Obj(other.value_) {}

Obj::Obj(Obj&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

Obj& Obj::operator=(const Obj& other) noexcept {
  if (this != &other) {
    if (other.value_) Tcl_IncrRefCount(other.value_);
    release();
    value_ = other.value_;
  }
  return *this;
}

Obj& Obj::operator=(Obj&& other) noexcept {
  if (this != &other) {
    release();
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

Obj::~Obj() { release(); }

void Obj::release() noexcept {
  if (value_) Tcl_DecrRefCount(value_);
  value_ = nullptr;
}

}  // namespace tavrin::tk
