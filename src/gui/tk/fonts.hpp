#pragma once
// Font substitution for the window's one family, "Segoe UI", where it is not
// installed (Linux and other fontconfig desktops).

namespace tavrin::tk {

// Tells fontconfig to use DejaVu Sans Condensed for "Segoe UI" when the latter is
// missing: of the faces the install step brings, its widths are closest to Segoe UI's,
// so the window's rows fit at the sizes they were laid out for. Call before Tk loads
// a font. Does nothing on Windows and macOS, where the system draws the text.
void prefer_font_fallback();

}  // namespace tavrin::tk
