/*
 * Restyles Tk's built-in clam theme in the palette's colours by sending ttk::style commands to one
 * interpreter. apply() makes clam the current theme first, since every later command writes into
 * whichever theme is current. It then sends the styles through Styler, which flattens option lists
 * into Tcl words; lengths are scaled with px() before they are handed over. What comes back is a
 * Style, a small handle that asks the same interpreter for the values it now holds.
 */
#include "gui/theme/theme.hpp"

#include <cmath>
#include <vector>

#include "gui/tk/interp.hpp"

namespace tavrin::theme {

// nearbyint() follows the current rounding mode, by default ties to even, so a half can go either
// way: at scale 1.5, 3 gives 4.5 and becomes 4, while 5 gives 7.5 and becomes 8.
int design_px(double value, double scale) { return static_cast<int>(std::nearbyint(value * scale)); }

// The states travel as one word that Tk reads as a list, so "selected active" asks about a widget
// that is in both states at once.
std::string Style::lookup(std::string_view style, std::string_view option, std::string_view states) const {
  return tk_->call({"ttk::style", "lookup", style, option, states});
}

// With no value after the option, ttk::style map reports the stored map; Styler::map() below sends
// the same command with a list added, and that sets it.
std::string Style::map(std::string_view style, std::string_view option) const {
  return tk_->call({"ttk::style", "map", style, option});
}

namespace {

// WHITE equals PAPER in value but serves as text on violet and amber fills, so a change of the
// paper colour leaves that text alone.
constexpr std::string_view WHITE = "#FFFFFF";
constexpr std::string_view DISABLED_PRIMARY = "#C9C2DE";
constexpr std::string_view DISABLED_PRIMARY_TEXT = "#F2EFFA";
constexpr std::string_view AMBER_TEXT = "#8A4405";

// The value is a tk::Arg so that colours, whole numbers and Tcl lists (fonts, paddings) can stand
// side by side in one braced list.
struct Option {
  std::string_view name;
  tk::Arg value;
};

// Keeps the interpreter by reference, so it must not outlive it; apply() uses one as a local.
class Styler {
 public:
  Styler(tk::Interp& tk, double scale) : tk_(tk), scale_(scale) {}

  // configure() passes numbers on untouched, so each length has to go through here first.
  int px(double value) const { return design_px(value, scale_); }
  // Font sizes skip px(): Tk takes a positive size as points and converts it with its own scaling,
  // so scaling here as well would enlarge the text twice.
  tk::Obj font(int points, bool bold = false) const {
    return bold ? tk::list({FONT_FAMILY, points, "bold"}) : tk::list({FONT_FAMILY, points});
  }
  // Horizontal padding a on both sides, vertical padding b at top and bottom.
  tk::Obj padding(int a, int b) const { return tk::list({a, b}); }

  // Sends all options in a single command, for example ttk::style configure TFrame -background
  // #F6F3FF. Options that are not named keep the value they had.
  void configure(std::string_view style, std::initializer_list<Option> options) {
    std::vector<tk::Arg> words{"ttk::style", "configure", style};
    for (const Option& option : options) {
      words.emplace_back(option.name);
      words.push_back(option.value);
    }
    tk_.call(words);
  }

  // One state map: (state, value) pairs, first match wins.
  void map(std::string_view style, std::string_view option,
           std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    // The pairs are flattened in order, so two entries become a list of four items. The order must
    // survive because Tk takes the first state that matches.
    std::vector<tk::Arg> items;
    for (const auto& [state, value] : entries) {
      items.emplace_back(state);
      items.emplace_back(value);
    }
    tk_.call({"ttk::style", "map", style, option, tk::list(items)});
  }

 private:
  tk::Interp& tk_;
  double scale_;
};

// The look shared by entries, spinboxes and combo boxes. The arrow options have no effect on a
// plain entry, which has no arrow to draw.
void field(Styler& s, std::string_view style) {
  s.configure(style, {{"-fieldbackground", PAPER},
                      {"-background", PAPER},
                      {"-foreground", INK},
                      {"-bordercolor", LINE},
                      {"-borderwidth", 1},
                      {"-arrowcolor", VIOLET},
                      {"-arrowsize", s.px(12)},
                      {"-insertcolor", INK},
                      {"-padding", s.padding(s.px(5), s.px(3))}});
  s.map(style, "-bordercolor", {{"focus", VIOLET}});
  // A state map beats a configured value, and clam maps a readonly combobox to a fill of its own;
  // naming "readonly" here keeps such a field on paper.
  s.map(style, "-fieldbackground", {{"readonly", PAPER}, {"disabled", CANVAS}});
}

}  // namespace

Style apply(tk::Interp& root, double scale) {
  // Must come before any configure or map: those change only the current theme, so styles set
  // earlier would stay behind in the previous one.
  root.call({"ttk::style", "theme", "use", "clam"});
  // This "." is the main window, a classic Tk widget that ttk styles do not reach, so its colour
  // is set directly.
  root.call({".", "configure", "-background", CANVAS});
  Styler s(root, scale);

  // Here "." is the root style, not the window: any style that leaves an option out ends up with
  // the value given here.
  s.configure(".", {{"-background", CANVAS},
                    {"-foreground", INK},
                    {"-font", s.font(10)},
                    {"-borderwidth", 0},
                    {"-focuscolor", VIOLET}});
  s.configure("TFrame", {{"-background", CANVAS}});
  s.configure("Card.TFrame", {{"-background", PAPER}, {"-relief", "flat"}});
  // A shot card: a card whose thin border turns violet when it is reached from the keyboard.
  s.configure("Shot.TFrame", {{"-background", PAPER},
                              {"-relief", "solid"},
                              {"-borderwidth", s.px(SHOT_BORDER)},
                              {"-bordercolor", PAPER},
                              {"-lightcolor", PAPER},
                              {"-darkcolor", PAPER}});
  // Clam draws a frame's edge from an outer line and a light and a dark inner one. All three have
  // to turn violet together, or part of the ring would stay paper-coloured.
  for (const char* edge : {"-bordercolor", "-lightcolor", "-darkcolor"}) s.map("Shot.TFrame", edge, {{"focus", VIOLET}});
  s.configure("TLabel", {{"-background", CANVAS}, {"-foreground", INK}});
  s.configure("Card.TLabel", {{"-background", PAPER}, {"-foreground", INK}});
  // A dotted name falls back on the part after its dot, so this label takes its canvas background
  // from TLabel; labels that sit on paper name PAPER themselves.
  s.configure("Title.TLabel", {{"-font", s.font(15, true)}, {"-foreground", VIOLET}});
  s.configure("Section.TLabel", {{"-font", s.font(9, true)}, {"-foreground", MUTED}});
  s.configure("Muted.TLabel", {{"-foreground", MUTED}});
  s.configure("Plan.TLabel", {{"-font", s.font(10, true)}, {"-foreground", INK}});
  s.configure("Hint.TLabel", {{"-font", s.font(10)}, {"-foreground", MUTED}});
  // export_timeline() passes "Bad.TLabel" and "Done.TLabel" to _set_status() as plain text. After
  // a rename here, the old name would raise no error and simply look like a TLabel.
  s.configure("Bad.TLabel", {{"-font", s.font(10, true)}, {"-foreground", RED}});
  s.configure("Done.TLabel", {{"-foreground", GREEN}, {"-font", s.font(10, true)}});
  s.configure("Shot.TLabel", {{"-background", PAPER}, {"-foreground", MUTED}, {"-font", s.font(8)}});
  s.configure("ShotMark.TLabel", {{"-background", PAPER}, {"-foreground", RED}, {"-font", s.font(8, true)}});
  s.configure("ShotName.TLabel", {{"-background", PAPER}, {"-foreground", INK}, {"-font", s.font(8, true)}});

  s.configure("TButton", {{"-background", PAPER},
                          {"-foreground", INK},
                          {"-bordercolor", LINE},
                          {"-borderwidth", 1},
                          {"-relief", "flat"},
                          {"-padding", s.padding(s.px(10), s.px(5))}});
  // "disabled" comes first in every map: a disabled button under the pointer is also
  // "active", and the first state that matches decides; it must not look live.
  s.map("TButton", "-background", {{"disabled", PAPER}, {"pressed", VIOLET_TINT}, {"active", VIOLET_TINT}});
  s.map("TButton", "-bordercolor", {{"disabled", LINE}, {"active", VIOLET}});

  s.configure("Primary.TButton", {{"-background", VIOLET},
                                  {"-foreground", WHITE},
                                  {"-font", s.font(10, true)},
                                  {"-borderwidth", 0},
                                  {"-padding", s.padding(s.px(20), s.px(7))}});
  s.map("Primary.TButton", "-background",
        {{"disabled", DISABLED_PRIMARY}, {"pressed", VIOLET_DARK}, {"active", VIOLET_DARK}});
  // Only "disabled" is named, so in the other states the configured WHITE shows.
  s.map("Primary.TButton", "-foreground", {{"disabled", DISABLED_PRIMARY_TEXT}});

  s.configure("Amber.TButton", {{"-background", AMBER_TINT},
                                {"-foreground", AMBER_TEXT},
                                {"-borderwidth", 0},
                                {"-padding", s.padding(s.px(4), s.px(1))},
                                {"-font", s.font(8, true)}});
  s.map("Amber.TButton", "-background", {{"disabled", AMBER_TINT}, {"pressed", AMBER}, {"active", AMBER}});
  // Goes with the background map above: once the fill turns from tint to full amber, the dark text
  // turns white with it.
  s.map("Amber.TButton", "-foreground", {{"disabled", MUTED}, {"active", WHITE}, {"pressed", WHITE}});

  field(s, "TEntry");
  field(s, "TSpinbox");
  field(s, "TCombobox");

  // The indicator margin reads left, top, right, bottom, so its one nonzero entry is the gap
  // between box and text: 5 design pixels, 8 at scale 1.5.
  s.configure("TCheckbutton", {{"-background", CANVAS},
                               {"-foreground", INK},
                               {"-indicatorbackground", PAPER},
                               {"-indicatorforeground", VIOLET},
                               {"-indicatorsize", s.px(11)},
                               {"-indicatormargin", tk::list({0, 0, s.px(5), 0})},
                               {"-upperbordercolor", LINE},
                               {"-lowerbordercolor", LINE},
                               {"-bordercolor", LINE},
                               {"-focuscolor", VIOLET},  // the ring around a box reached by Tab
                               {"-padding", s.padding(0, s.px(2))}});
  // Clam's root style lightens the background of an active widget; mapping "active" to the canvas
  // colour stops the row from changing under the pointer.
  s.map("TCheckbutton", "-background", {{"active", CANVAS}});
  // "selected" has to come before "active": a ticked box under the pointer is in both states, and
  // the tint would hide its white tick.
  s.map("TCheckbutton", "-indicatorbackground", {{"selected", VIOLET}, {"active", VIOLET_TINT}});
  s.map("TCheckbutton", "-indicatorforeground", {{"selected", WHITE}});
  s.map("TCheckbutton", "-bordercolor", {{"active", VIOLET}, {"selected", VIOLET}});

  // Row height is a pixel count that Tk does not derive from the font, so it is scaled here (24
  // becomes 36 at 1.5) to leave room for text that grows with the display.
  s.configure("Treeview", {{"-background", PAPER},
                           {"-fieldbackground", PAPER},
                           {"-foreground", INK},
                           {"-bordercolor", LINE},
                           {"-borderwidth", 0},
                           {"-rowheight", s.px(24)}});
  s.configure("Treeview.Heading", {{"-background", VIOLET_TINT},
                                   {"-foreground", VIOLET},
                                   {"-font", s.font(9, true)},
                                   {"-relief", "flat"},
                                   {"-padding", s.padding(s.px(4), s.px(5))}});
  s.map("Treeview.Heading", "-background", {{"active", VIOLET_TINT}});
  // Fill and text change as a pair, which keeps the words on a selected row readable against
  // violet.
  s.map("Treeview", "-background", {{"selected", VIOLET}});
  s.map("Treeview", "-foreground", {{"selected", WHITE}});

  s.configure("TNotebook", {{"-background", CANVAS}, {"-borderwidth", 0}, {"-tabmargins", 0}});
  s.configure("TNotebook.Tab", {{"-background", CANVAS},
                                {"-foreground", MUTED},
                                {"-font", s.font(10, true)},
                                {"-borderwidth", 0},
                                {"-padding", s.padding(s.px(16), s.px(7))}});
  s.map("TNotebook.Tab", "-background", {{"selected", PAPER}});
  s.map("TNotebook.Tab", "-foreground", {{"selected", VIOLET}});

  s.configure("TProgressbar",
              {{"-background", VIOLET}, {"-troughcolor", VIOLET_TINT}, {"-borderwidth", 0}, {"-thickness", s.px(8)}});
  // Trough and border share the canvas colour, so only the thumb and arrows stand out. Horizontal
  // scrollbars are not covered by this style.
  s.configure("Vertical.TScrollbar", {{"-background", VIOLET_TINT},
                                      {"-troughcolor", CANVAS},
                                      {"-bordercolor", CANVAS},
                                      {"-arrowcolor", VIOLET}});
  s.configure("TSeparator", {{"-background", LINE}});
  // The handle stores only a pointer to the interpreter, so it must not be used after root is
  // gone.
  return Style(root);
}

}  // namespace tavrin::theme
