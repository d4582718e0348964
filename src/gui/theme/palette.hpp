#pragma once
// The window's palette: twelve named colours as Tk colour texts. Each accent means one
// thing: violet the program and its one primary action, amber the controls that change
// a shot, red a plan that cannot be rendered (and FFmpeg trouble), green a finished
// result. Everything else is ink on white or pale-violet paper.

#include <string_view>

namespace tavrin::theme {

inline constexpr std::string_view INK = "#1B1633";
inline constexpr std::string_view MUTED = "#6E6789";
inline constexpr std::string_view LINE = "#DED7F2";
inline constexpr std::string_view PAPER = "#FFFFFF";
inline constexpr std::string_view CANVAS = "#F6F3FF";
inline constexpr std::string_view VIOLET = "#6C3DF4";
inline constexpr std::string_view VIOLET_DARK = "#5628D8";
inline constexpr std::string_view VIOLET_TINT = "#EDE6FF";
inline constexpr std::string_view AMBER = "#F5822B";
inline constexpr std::string_view AMBER_TINT = "#FFF0E1";
inline constexpr std::string_view GREEN = "#0E9E68";
inline constexpr std::string_view RED = "#D22D55";

// The one font family of the window; Tk substitutes a family where it is missing.
inline constexpr std::string_view FONT_FAMILY = "Segoe UI";

}  // namespace tavrin::theme
