#pragma once
// The theme: Tk's "clam" theme with the window's styles and state maps, installed once
// by apply() before the first widget is built.

#include <string>
#include <string_view>

#include "gui/theme/palette.hpp"

namespace tavrin {
namespace tk {
class Interp;
}

namespace theme {

// A design length at a display scale: value x scale to the nearest whole pixel, ties
// to even (scale 1.25: 10 -> 12, 5 -> 6).
int design_px(double value, double scale);

// The border of a shot card (style "Shot.TFrame"), in design pixels: the page's colour,
// violet while the card has the keyboard focus.
inline constexpr int SHOT_BORDER = 2;

// Tk's style object (ttk::style) of one interpreter.
class Style {
 public:
  explicit Style(tk::Interp& tk) : tk_(&tk) {}
  // The value `option` of `style` takes in the given widget states ("selected active").
  std::string lookup(std::string_view style, std::string_view option, std::string_view states = "") const;
  // The state map of `option` in `style`, as Tk reports it (state, value, state, ...).
  std::string map(std::string_view style, std::string_view option) const;

 private:
  tk::Interp* tk_;
};

// Installs the theme and every style on `root`'s interpreter; `scale` is the display
// scale factor (1.0 at 96 dots per inch).
Style apply(tk::Interp& root, double scale = 1.0);

}  // namespace theme
}  // namespace tavrin
