// Hover tips: a small borderless box of text that opens TIP_DELAY ms after the pointer
// comes to rest on a control, below and to the right of where the pointer entered, and
// closes when the pointer leaves, a mouse button is pressed or the widget goes.
//
// Each tip keeps one state record, owned by the widget's bindings: the commands that
// hold it are deleted with the widget. Nothing here refers to the controller, so a
// tip outlives nothing it depends on.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/numtext.hpp"
#include "gui/app.hpp"
#include "gui/theme/palette.hpp"

namespace tavrin {

namespace {

struct Tip {
  std::string widget;
  std::string text;
  int wrap;
  std::string window;  // the tip's top-level path, fixed per tip
  std::optional<tk::TimerId> job;
  bool open = false;
};

int integer(const std::string& text) { return static_cast<int>(num::parse_number(text).value_or(0)); }

void close_tip(tk::Interp& tk, Tip& tip) {
  if (tip.job) {
    tk.cancel(*tip.job);
    tip.job.reset();
  }
  if (tip.open) {
    tip.open = false;
    tk.call({"destroy", tip.window});  // no effect when it went with its widget
  }
}

void show(tk::Interp& tk, Tip& tip, int x0, int y0) {
  tip.job.reset();
  if (tip.open || tk.call({"winfo", "exists", tip.widget}) != "1") return;
  // Tk keeps its scaling in whole millimetres of the screen, so pixels per point come
  // back slightly off (1.332 for 1.333 on a 1280-pixel screen); taken to the nearest
  // whole dot per inch they give the display scale factor back exactly.
  const double points = num::parse_number(tk.call({"tk", "scaling"})).value_or(96.0 / 72.0);
  const double scale = std::nearbyint(points * 72.0) / 96.0;

  const std::string& window = tip.window;
  tk.call({"toplevel", window});
  tk.call({"wm", "withdraw", window});  // shown once it has its place
  tk.call({"wm", "overrideredirect", window, 1});
  tk.call({"wm", "attributes", window, "-topmost", 1});
  const std::string label = window + ".text";
  tk.call({"label", label, "-text", tip.text, "-justify", "left", "-wraplength",
           static_cast<int>(tip.wrap * std::max(1.0, scale)), "-background", "#FFFBEF", "-foreground", theme::INK,
           "-relief", "solid", "-borderwidth", 1, "-padx", static_cast<int>(8 * scale), "-pady",
           static_cast<int>(6 * scale), "-font", tk::list({theme::FONT_FAMILY, 9})});
  tk.call({"pack", label});
  tk.call({"update", "idletasks"});
  tip.open = true;

  const int w = integer(tk.call({"winfo", "reqwidth", window}));
  const int h = integer(tk.call({"winfo", "reqheight", window}));
  const int screen_w = integer(tk.call({"winfo", "screenwidth", tip.widget}));
  const int screen_h = integer(tk.call({"winfo", "screenheight", tip.widget}));
  int x = x0 + 14;
  int y = y0 + 22;
  x = std::min(x, screen_w - w - 8);
  if (y + h > screen_h - 8) y = y0 - h - 12;
  tk.call({"wm", "geometry", window, "+" + std::to_string(std::max(8, x)) + "+" + std::to_string(std::max(8, y))});
  tk.call({"wm", "deiconify", window});
}

// A tip on `widget` whose text `text_at` gives for the place (x, y) under the pointer:
// asked on entering and, when `follow`, on every move. A tip for another place starts
// afresh; one for the same place goes on (waiting or open).
void attach(tk::Interp& tk, const std::shared_ptr<Tip>& tip, std::function<std::string(int, int)> text_at,
            bool follow) {
  const std::string on_move = tk.command(
      [&tk, tip, text_at = std::move(text_at)](const tk::Words& args) {
        std::string text = text_at(integer(args.at(0)), integer(args.at(1)));
        if (text == tip->text && (tip->job || tip->open)) return;
        close_tip(tk, *tip);
        tip->text = std::move(text);
        if (tip->text.empty()) return;
        const int x0 = integer(args.at(2));
        const int y0 = integer(args.at(3));
        tip->job = tk.after(TIP_DELAY, [&tk, tip, x0, y0] { show(tk, *tip, x0, y0); });
      },
      tip->widget);
  const std::string on_away = tk.command([&tk, tip](const tk::Words&) { close_tip(tk, *tip); }, tip->widget);
  // Added to the widget's bindings ("+"), never replacing them.
  for (const char* event : {"<Enter>", "<Motion>"}) {
    if (follow || std::string_view(event) == "<Enter>")
      tk.call({"bind", tip->widget, event, "+" + on_move + " %x %y %X %Y"});
  }
  for (const char* event : {"<Leave>", "<ButtonPress>", "<Destroy>"})
    tk.call({"bind", tip->widget, event, "+" + on_away});
}

}  // namespace

void App::_tooltip_at(const std::string& widget, std::function<std::string(int x, int y)> text_at, int wrap) {
  attach(root, std::make_shared<Tip>(Tip{widget, "", wrap, widget + ".tip" + std::to_string(++_tip_serial), {}, false}),
         std::move(text_at), true);
}

void App::_tooltip(const std::string& widget, std::string_view text, int wrap) {
  attach(root, std::make_shared<Tip>(Tip{widget, "", wrap, widget + ".tip" + std::to_string(++_tip_serial), {}, false}),
         [text = std::string(text)](int, int) { return text; }, false);
}

void App::_explain(std::string_view text, std::initializer_list<std::string> widgets) {
  for (const std::string& widget : widgets) _tooltip(widget, text);
}

}  // namespace tavrin
