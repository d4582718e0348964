// The Shots grid: one card per planned clip (at most MAX_CELLS), each with a still of
// the clip's middle framed as the encode will frame it, its number, file and time, and
// buttons to play it, re-roll it to another moment of its file, or nudge it. The
// stills themselves are asked for and shown by shot_stills.cpp.

#include <algorithm>
#include <stdexcept>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"
#include "gui/theme/palette.hpp"
#include "gui/theme/theme.hpp"
#include "gui/tip_texts.hpp"
#include "plan/edit.hpp"

namespace tavrin {

namespace {

// A card's time line: "01:15.50 +5s".
std::string time_line(const Clip& clip) { return format_clock(clip.start()) + " +" + num::general(clip.duration(), 6) + "s"; }


std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

void App::_build_shots(const std::string& parent) {
  // The help text, with Undo and Redo at its right.
  const std::string bar = _widget("ttk::frame", parent + ".bar");
  _pack(bar, {"-side", "top", "-fill", "x", "-padx", PAD, "-pady", tk::list({PAD, px(2)})});
  redo_button = _widget("ttk::button", bar + ".redo",
                        {"-text", "↷ Redo", "-width", 0, "-command", _command([this](const tk::Words&) { redo(); })});
  undo_button = _widget("ttk::button", bar + ".undo",
                        {"-text", "↶ Undo", "-width", 0, "-command", _command([this](const tk::Words&) { undo(); })});
  _pack(redo_button, {"-side", "right", "-anchor", "n"});
  _pack(undo_button, {"-side", "right", "-anchor", "n", "-padx", tk::list({PAD, px(4)})});
  _tooltip(undo_button, tips::UNDO);
  _tooltip(redo_button, tips::REDO);
  const std::string help = _widget(
      "ttk::label", bar + ".help",
      {"-style", "Muted.TLabel", "-wraplength", px(520), "-justify", "left", "-text",
       "Every clip the tool picked, framed as it will appear.  Click a picture to play it with sound  ·  "
       "↻ re-roll swaps in a different moment  ·  −½s / +½s move the cut."});
  _pack(help, {"-side", "left", "-fill", "x", "-expand", 1});
  _wrap_to_width(help);

  shots_canvas = _widget("canvas", parent + ".canvas", {"-background", theme::PAPER, "-highlightthickness", 0});
  const std::string scroll = _widget("ttk::scrollbar", parent + ".scroll",
                                  {"-orient", "vertical", "-style", "Vertical.TScrollbar", "-command",
                                   tk::list({shots_canvas, "yview"})});
  // Cards that scroll into view have their stills grabbed next.
  root.call({shots_canvas, "configure", "-yscrollcommand", _command([this, scroll](const tk::Words& args) {
               root.call({scroll, "set", args.at(0), args.at(1)});
               if (const auto view = _cards_in_view()) _stills->prefer(view->first, view->second);
             })});
  _pack(scroll, {"-side", "right", "-fill", "y"});
  _pack(shots_canvas, {"-side", "left", "-fill", "both", "-expand", 1});

  shots_inner = _widget("ttk::frame", shots_canvas + ".inner", {"-style", "Card.TFrame", "-padding", PAD});
  shots_window = root.call({shots_canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", shots_inner});

  // The scroll region follows the cards; the frame of cards is as wide as the canvas.
  root.call({"bind", shots_inner, "<Configure>", _command([this](const tk::Words&) {
               root.call({shots_canvas, "configure", "-scrollregion", root.call({shots_canvas, "bbox", "all"})});
             })});
  // A wider grid holds more columns.
  root.call({"bind", shots_canvas, "<Configure>", _command([this](const tk::Words& args) {
               root.call({shots_canvas, "itemconfigure", shots_window, "-width", args.at(0)});
               _grid_width = static_cast<int>(num::parse_number(args.at(0)).value_or(0.0));
               if (const int fit = _columns_for_width(); fit != columns) {
                 columns = fit;
                 _place_cards();
               }
             }) + " %w"});

  // The wheel scrolls the grid while the pointer is over it, cards included. X11 reports
  // wheel turns as presses of buttons 4 and 5.
  const std::string wheel = _command([this](const tk::Words& args) {
    _on_wheel(static_cast<int>(num::parse_number(args.at(0)).value_or(0)));
  });
  const bool x11 = root.call({"tk", "windowingsystem"}) == "x11";
  root.call({"bind", shots_canvas, "<Enter>", _command([this, wheel, x11](const tk::Words&) {
               root.call({"bind", "all", "<MouseWheel>", wheel + " %D"});
               if (x11) {
                 root.call({"bind", "all", "<Button-4>", wheel + " 120"});
                 root.call({"bind", "all", "<Button-5>", wheel + " -120"});
               }
             })});
  root.call({"bind", shots_canvas, "<Leave>", _command([this](const tk::Words& args) {
                                                // Into a card is still over the grid.
                                                if (args.at(0) == "NotifyInferior") return;
                                                for (const char* event : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
                                                  root.call({"bind", "all", event, ""});
                                              }) + " %d"});

  _make_blank();
}

int App::_columns_for_width() const {
  if (_card_width <= 0) return columns;
  // The frame of cards has PAD inside its edges. The window's first width holds the
  // design's 660 pixels of cards.
  const int room = std::max(px(660), _grid_width - 2 * PAD);
  return std::max(2, std::min(MAX_COLUMNS, room / _card_width));
}

void App::_place_cards() {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int position = static_cast<int>(i);
    root.call({"grid", "configure", _card_path(i), "-row", position / columns, "-column", position % columns});
  }
  const std::string more = shots_inner + ".more";
  if (root.call({"winfo", "exists", more}) == "1")
    root.call({"grid", "configure", more, "-row", static_cast<int>(cells.size()) / columns + 1, "-columnspan", columns});
}

void App::_on_wheel(int delta) {
  const int units = -(delta / 120);  // toward zero: less than a notch scrolls nothing
  if (units != 0) root.call({shots_canvas, "yview", "scroll", units, "units"});
}

void App::_fill_grid() {
  // Never nested: a fill asked for while one runs (by work that a Tk command ran in its
  // middle) is made once this one has ended, from the clips as they are then.
  if (_filling) {
    _fill_again = true;
    return;
  }
  _filling = true;
  try {
    do {
      _fill_again = false;
      _fill_grid_once();
    } while (_fill_again);
  } catch (...) {
    _filling = false;
    throw;
  }
  _filling = false;
}

void App::_fill_grid_once() {
  // The look is replaced entirely. Cards are kept from one fill to the next where the
  // plan still has a clip for them and made afresh only beyond: card i always acts on
  // clip i, so a kept card only takes its new texts, the placeholder and its place.
  // Building 60 cards anew takes the window a visible moment; refreshing them, not.
  // The clips shown are taken first: the cards are made from this copy, whatever
  // happens to the plan while they are.
  const std::size_t total = clips.size();
  const Plan shown(clips.begin(), clips.begin() + static_cast<std::ptrdiff_t>(std::min(total, static_cast<std::size_t>(MAX_CELLS))));
  const long long generation = ++*_thumb_generation;
  for (const char* note : {".empty", ".more"}) {
    if (root.call({"winfo", "exists", shots_inner + note}) == "1") root.call({"destroy", shots_inner + note});
  }
  if (cells.size() > shown.size()) {
    // A shorter plan: where the view is past the cards that stay, it goes to the top.
    // (Left there, the canvas would not even resize the frame of cards, which lies out
    // of its view, and the panel would stay blank.)
    const double top = num::parse_number(root.call({shots_canvas, "canvasy", 0})).value_or(0.0);
    if (shown.empty()) {
      root.call({shots_canvas, "yview", "moveto", 0});
    } else if (const auto [y, h] = _card_place(shown.size() - 1); top >= y + h) {
      root.call({shots_canvas, "yview", "moveto", 0});
    }
    std::vector<tk::Arg> words{"destroy"};
    for (std::size_t i = shown.size(); i < cells.size(); ++i) words.emplace_back(_card_path(i));
    cells.resize(shown.size());
    root.call(words);
  }

  if (shown.empty()) {
    const std::string note = _widget("ttk::label", shots_inner + ".empty",
                                     {"-style", "Card.TLabel", "-foreground", theme::MUTED, "-text",
                                      "No shots yet. Add footage and set a length —\n"
                                      "every clip the tool picks will appear here first."});
    root.call({"grid", note, "-row", 0, "-column", 0, "-padx", PAD, "-pady", PAD, "-sticky", "w"});
    return;
  }

  cells.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i < cells.size()) {
      _set_cell(i, shown[i]);
    } else {
      cells.push_back(_make_cell(i, shown[i]));
    }
  }
  if (total > shown.size()) {
    const std::string note = _widget("ttk::label", shots_inner + ".more",
                                     {"-style", "Card.TLabel", "-foreground", theme::MUTED, "-text",
                                      "…and " + std::to_string(total - shown.size()) + " more, not shown."});
    root.call({"grid", note, "-row", static_cast<int>(shown.size()) / columns + 1, "-column", 0, "-columnspan",
               columns, "-sticky", "w", "-pady", PAD});
  }
  _request_thumbs(shown, generation);
  _show_marks();
}

std::string App::_name_line(std::size_t index, const Clip& clip) {
  std::string font = root.call({"ttk::style", "lookup", "ShotName.TLabel", "-font"});
  if (font.empty()) font = "TkDefaultFont";
  return _fit_text(font, std::to_string(index + 1) + ". " + clip.source().name(), std::max(thumbs->width(), px(130)));
}

std::string App::_card_path(std::size_t index) const { return shots_inner + ".c" + std::to_string(index); }

void App::_set_cell(std::size_t index, const Clip& clip) {
  const std::string card = _card_path(index);
  const int position = static_cast<int>(index);
  root.call({"grid", "configure", card, "-row", position / columns, "-column", position % columns});
  root.call({cells[index].picture, "configure", "-image", blank});
  root.call({card + ".name", "configure", "-text", _name_line(index, clip)});
  root.call({cells[index].when, "configure", "-text", time_line(clip)});
}

Card App::_make_cell(std::size_t index, const Clip& clip) {
  // The style's border and this padding make the card's margin of px(4).
  const std::string card = _widget("ttk::frame", _card_path(index),
                                   {"-style", "Shot.TFrame", "-padding", px(4) - px(theme::SHOT_BORDER)});
  const int position = static_cast<int>(index);
  root.call({"grid", card, "-row", position / columns, "-column", position % columns, "-padx", px(4), "-pady", px(4),
             "-sticky", "n"});

  const std::string play = _command([this, index](const tk::Words&) { _play(index); }, card);
  const std::string picture = _widget("ttk::label", card + ".picture",
                                      {"-style", "Card.TLabel", "-image", blank, "-cursor", "hand2"});
  _pack(picture, {"-side", "top", "-anchor", "center"});
  root.call({"bind", picture, "<Button-1>", play});

  const std::string name =
      _widget("ttk::label", card + ".name", {"-style", "ShotName.TLabel", "-text", _name_line(index, clip)});
  _pack(name, {"-anchor", "w", "-pady", tk::list({px(3), 0})});
  // The whole path of the clip's file, whatever the card shows now.
  _tooltip_at(name, [this, index](int, int) {
    return index < clips.size() ? path_text(clips[index].source().path()) : std::string();
  });
  const std::string when = _widget("ttk::label", card + ".when", {"-style", "Shot.TLabel", "-text", time_line(clip)});
  _pack(when, {"-anchor", "w"});

  const struct {
    const char* row;
    int above;
    const char* name;
    const char* text;
    std::string command;
    std::string_view tip;
  } buttons[] = {
      {"top", 3, "play", "▶ play", play, tips::PLAY},
      {"top", 3, "reroll", "↻ re-roll", _command([this, index](const tk::Words&) { _reroll(index); }, card),
       tips::REROLL},
      {"bottom", 2, "earlier", "−½s", _command([this, index](const tk::Words&) { _nudge(index, -NUDGE); }, card),
       tips::EARLIER},
      {"bottom", 2, "later", "+½s", _command([this, index](const tk::Words&) { _nudge(index, NUDGE); }, card),
       tips::LATER},
  };
  for (const auto& b : buttons) {
    const std::string row = card + "." + b.row;
    const bool first = root.call({"winfo", "exists", row}) == "0";
    if (first) {
      _widget("ttk::frame", row, {"-style", "Card.TFrame"});
      _pack(row, {"-anchor", "w", "-pady", tk::list({px(b.above), 0})});
    }
    // As wide as its text: the theme's least button width (eleven characters) would make
    // every card wider than the grid's column count allows for.
    const std::string button =
        _widget("ttk::button", row + "." + b.name,
                {"-text", b.text, "-style", "Amber.TButton", "-width", 0, "-command", b.command,
                 "-takefocus", 0});  // the card's own keys do what they do
    _pack(button, {"-side", "left", "-padx", tk::list({first ? 0 : px(3), 0})});
    _tooltip(button, b.tip);
  }
  _bind_card_keys(index);
  return Card{picture, when};
}

void App::_bind_card_keys(std::size_t index) {
  // A card is reached with Tab like any control and shows the focus with its frame; the
  // keys act on it: arrows move to the next card, Enter or Space plays it, R re-rolls
  // it, minus and plus (or comma and period) nudge it.
  const std::string card = _card_path(index);
  root.call({card, "configure", "-takefocus", 1});
  auto on = [&](std::initializer_list<const char*> keys, tk::Callback fn) {
    const std::string command = _command(std::move(fn), card);
    for (const char* key : keys) root.call({"bind", card, key, command});
  };
  const auto move = [this, index](long delta) {
    const long to = static_cast<long>(index) + delta;
    if (to >= 0 && static_cast<std::size_t>(to) < cells.size())
      root.call({"focus", _card_path(static_cast<std::size_t>(to))});
  };
  on({"<Left>"}, [move](const tk::Words&) { move(-1); });
  on({"<Right>"}, [move](const tk::Words&) { move(1); });
  on({"<Up>"}, [this, move](const tk::Words&) { move(-columns); });
  on({"<Down>"}, [this, move](const tk::Words&) { move(columns); });
  on({"<Return>", "<KP_Enter>", "<space>"}, [this, index](const tk::Words&) { _play(index); });
  on({"<r>", "<R>"}, [this, index](const tk::Words&) { _reroll(index); });
  on({"<minus>", "<KP_Subtract>", "<comma>"}, [this, index](const tk::Words&) { _nudge(index, -NUDGE); });
  on({"<plus>", "<equal>", "<KP_Add>", "<period>"}, [this, index](const tk::Words&) { _nudge(index, NUDGE); });
  // The card that takes the focus scrolls into view.
  on({"<FocusIn>"}, [this, index](const tk::Words&) { _scroll_to_card(index); });
}

void App::_scroll_to_card(std::size_t index) {
  if (index >= cells.size()) return;
  const std::optional<GridView> view = _grid_view();
  if (!view) return;
  const auto [y, h] = _card_place(index);
  if (y < view->top) {
    root.call({shots_canvas, "yview", "moveto", y / view->height});
  } else if (y + h > view->bottom) {
    root.call({shots_canvas, "yview", "moveto", (y + h - (view->bottom - view->top)) / view->height});
  }
}

void App::_play(std::size_t index) {
  if (index >= clips.size()) return;
  const Clip& clip = clips[index];
  const auto [width, height] = _output_shape();
  _say_playing(player.play(clip.source().path(), clip.start(), clip.duration(), width, height,
                           fit_from_text(fit.get()), mute.get() == "1", clip.source().seeking(), clip.source().turn()),
               "Playing shot " + std::to_string(index + 1) + " — " + shorten(clip.source().name(), 30));
}

void App::_say_playing(bool started, const std::string& playing) {
  if (started) {
    _set_status(playing, "Muted.TLabel");
  } else {
    _set_status(PLAYER_MISSING, "Bad.TLabel");
  }
}

void App::_reroll(std::size_t index) {
  try {
    if (!_synced().reroll(index)) return;
  } catch (const std::invalid_argument& e) {
    // No other moment is free, or the clip length is not a number.
    _set_status(one_line(e.what()));
    return;
  }
  _refresh_cell(index);
  _record(true, "re-roll of shot " + std::to_string(index + 1));
  std::vector<bool> movable(clips.size(), false);
  movable[index] = true;
  _check_shots(std::move(movable), true);
}

void App::_nudge(std::size_t index, double delta) {
  if (index >= clips.size()) return;
  if (!_synced().nudge(index, delta)) {
    _set_status("That clip has nowhere left to move.");
    return;
  }
  _refresh_cell(index);
  _record(true, "nudge of shot " + std::to_string(index + 1));
  _check_shots(std::vector<bool>(clips.size(), false));
}

void App::_refresh_cell(std::size_t index) {
  if (index >= cells.size() || index >= clips.size()) return;
  root.call({cells[index].when, "configure", "-text", time_line(clips[index])});
  root.call({cells[index].picture, "configure", "-image", blank});
  _set_status("Shot updated.");
  try {
    _show_summary();  // the lengths and the total as the plan now is
  } catch (const std::invalid_argument&) {
    // The clip length is no number; the replan that is pending says so.
  }
  _request_thumbs(Plan{clips[index]}, _thumb_generation->load(), index);
}

}  // namespace tavrin
