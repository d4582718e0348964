#pragma once
// Obj: the one owner of a Tcl value. Holds one reference; copying adds one, moving
// hands it over, destruction (or move-assignment over it) releases it. No other code
// touches Tcl's reference counts.

struct Tcl_Obj;

namespace tavrin::tk {

class Obj {
 public:
  Obj() noexcept = default;
  // Takes a new reference to `value` (which may be fresh, with no references yet).
  explicit Obj(Tcl_Obj* value) noexcept;
  Obj(const Obj& other) noexcept;
  Obj(Obj&& other) noexcept;
  Obj& operator=(const Obj& other) noexcept;
  Obj& operator=(Obj&& other) noexcept;
  ~Obj();

  Tcl_Obj* get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

 private:
  void release() noexcept;
  Tcl_Obj* value_ = nullptr;
};

}  // namespace tavrin::tk
