#include "gui/tk/fonts.hpp"

#if !defined(_WIN32) && !defined(__APPLE__)
#include <fontconfig/fontconfig.h>
#endif

namespace tavrin::tk {

void prefer_font_fallback() {
#if !defined(_WIN32) && !defined(__APPLE__)
  // Appended right after "Segoe UI" with a strong binding: an installed Segoe UI still
  // wins, and the condensed face comes before the generic sans-serif faces.
  static const char rule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test qual="any" name="family"><string>Segoe UI</string></test>
    <edit name="family" mode="append" binding="strong"><string>DejaVu Sans Condensed</string></edit>
  </match>
</fontconfig>
)";
  if (!FcInit()) return;
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rule), FcFalse);
#endif
}

}  // namespace tavrin::tk
