// The theme read back from Tk: what a widget in a given state really shows.

#include <gtest/gtest.h>

#include "gui/gui_harness.hpp"
#include "gui/theme/theme.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

// Checks theme colours, font and lengths by asking Tk for them in an opened window, so the
// expected values are compared with what the style engine resolves. Tests follow two paths: some
// drive a live widget into a state with synthetic events and read its style in that state, others
// look up a style by name with a state list written out in a table. Each test opens the window
// before anything is read, since the lookups go through its Tk interpreter.
class GuiTheme : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so states left on widgets by one test do not
  // reach the next.
  Window w;
  // What `widget` shows for `option` in the states it is in now.
  std::string shown(const std::string& widget, const char* option) {
    std::string style = w.call({widget, "cget", "-style"});
    // An empty -style means the widget uses the style named after its class, so a plain ttk button
    // is looked up as TButton.
    if (style.empty()) style = w.call({"winfo", "class", widget});
    return w.call({"ttk::style", "lookup", style, option, w.call({widget, "state"})});
  }
};

TEST_F(GuiTheme, DisabledRenderIsPaleAndHoveredRenderDarkens) {
  AppAccess inside(w.open());
  ASSERT_EQ(w.call({inside.render_button, "instate", "disabled"}), "1");
  EXPECT_EQ(shown(inside.render_button, "-background"), "#C9C2DE");
  EXPECT_EQ(shown(inside.render_button, "-foreground"), "#F2EFFA");

  // Ttk's own <Enter> binding sets "active" only on a widget that is not disabled, so the flag has
  // to be cleared before the event is generated.
  w.call({inside.render_button, "state", "!disabled"});
  w.call({"event", "generate", inside.render_button, "<Enter>"});
  w.tk->update();
  ASSERT_EQ(w.call({inside.render_button, "instate", "active"}), "1");
  EXPECT_EQ(shown(inside.render_button, "-background"), "#5628D8");
  EXPECT_EQ(shown(inside.render_button, "-foreground"), "#FFFFFF");

  // Pressed and so disabled while the pointer is still on it (a render starts): it is
  // "active" as well as "disabled", and looks disabled.
  w.call({inside.render_button, "state", "disabled"});
  // instate with a list holds only if every listed state matches. Ttk takes the first matching
  // entry of a style map, so this overlap shows whether "disabled" is matched ahead of "active".
  ASSERT_EQ(w.call({inside.render_button, "instate", tk::list({"disabled", "active"})}), "1");
  EXPECT_EQ(shown(inside.render_button, "-background"), "#C9C2DE");
  EXPECT_EQ(shown(inside.render_button, "-foreground"), "#F2EFFA");
}

TEST_F(GuiTheme, SelectedCheckBoxStaysVioletUnderThePointer) {
  AppAccess inside(w.open());
  const std::string shuffle = ".body.cut.row.shuffle", mute = ".body.output.options.mute";
  // No <Leave> is generated between the two, so both boxes are "active" at once when they are
  // checked below.
  for (const std::string& box : {shuffle, mute}) w.call({"event", "generate", box, "<Enter>"});
  w.tk->update();
  ASSERT_EQ(inside.shuffle.get(), "1");
  ASSERT_EQ(w.call({shuffle, "instate", tk::list({"selected", "active"})}), "1");
  EXPECT_EQ(shown(shuffle, "-indicatorbackground"), "#6C3DF4");
  EXPECT_EQ(shown(shuffle, "-indicatorforeground"), "#FFFFFF");
  EXPECT_EQ(shown(shuffle, "-bordercolor"), "#6C3DF4");
  // Unticked under the pointer: the soft violet.
  ASSERT_EQ(w.call({mute, "instate", tk::list({"!selected", "active"})}), "1");
  EXPECT_EQ(shown(mute, "-indicatorbackground"), "#EDE6FF");
}

TEST_F(GuiTheme, StatesShowTheirColours) {
  w.open();
  // An empty states string asks for the style's resting value. With "disabled active", TButton
  // must give #FFFFFF for its background, not the #EDE6FF it gives for "active" alone.
  const struct {
    const char* style;
    const char* option;
    const char* states;
    const char* value;
  } cases[] = {
      {"TButton", "-background", "", "#FFFFFF"},
      {"TButton", "-background", "active", "#EDE6FF"},
      {"TButton", "-bordercolor", "active", "#6C3DF4"},
      {"Amber.TButton", "-background", "", "#FFF0E1"},
      {"Amber.TButton", "-foreground", "", "#8A4405"},
      {"Amber.TButton", "-background", "pressed", "#F5822B"},
      {"Amber.TButton", "-foreground", "active", "#FFFFFF"},
      {"TCombobox", "-fieldbackground", "readonly", "#FFFFFF"},
      {"TCombobox", "-fieldbackground", "readonly disabled", "#FFFFFF"},
      {"TEntry", "-fieldbackground", "disabled", "#F6F3FF"},
      {"TEntry", "-bordercolor", "focus", "#6C3DF4"},
      {"TSpinbox", "-bordercolor", "focus", "#6C3DF4"},
      {"Treeview", "-background", "selected", "#6C3DF4"},
      {"Treeview", "-foreground", "selected", "#FFFFFF"},
      {"TNotebook.Tab", "-foreground", "", "#6E6789"},
      {"TNotebook.Tab", "-foreground", "selected", "#6C3DF4"},
      {"TNotebook.Tab", "-background", "selected", "#FFFFFF"},
      {"TCheckbutton", "-focuscolor", "focus", "#6C3DF4"},  // a visible ring
      // Disabled under the pointer ("active" too) looks disabled, never live.
      {"TButton", "-background", "disabled active", "#FFFFFF"},
      {"TButton", "-bordercolor", "disabled active", "#DED7F2"},
      {"Amber.TButton", "-background", "disabled active", "#FFF0E1"},
      {"Amber.TButton", "-foreground", "disabled active", "#6E6789"},
      {"TEntry", "-focuscolor", "focus", "#6C3DF4"},
      {"Bad.TLabel", "-foreground", "", "#D22D55"},
      {"Done.TLabel", "-foreground", "", "#0E9E68"},
      {"Title.TLabel", "-font", "", "{Segoe UI} 15 bold"},
  };
  const theme::Style style(*w.tk);
  for (const auto& c : cases)
    EXPECT_EQ(style.lookup(c.style, c.option, c.states), c.value) << c.style << " " << c.option << " " << c.states;
}

TEST_F(GuiTheme, LengthsAtScaleOneAreTheDesignLengths) {
  w.open();
  const struct {
    const char* style;
    const char* option;
    const char* value;
  } cases[] = {
      {"TButton", "-padding", "10 5"},         {"Primary.TButton", "-padding", "20 7"},
      {"Amber.TButton", "-padding", "4 1"},    {"Treeview", "-rowheight", "24"},
      {"TProgressbar", "-thickness", "8"},     {"TCheckbutton", "-indicatormargin", "0 0 5 0"},
      {"TEntry", "-padding", "5 3"},           {"Treeview.Heading", "-padding", "4 5"},
  };
  // configure without a value returns the style's base setting and ignores state maps. The
  // comparison is on text, so "10 5" must match in form as well as in size.
  for (const auto& c : cases) EXPECT_EQ(w.call({"ttk::style", "configure", c.style, c.option}), c.value) << c.style;
  EXPECT_EQ(w.call({"ttk::style", "theme", "use"}), "clam");
  // The root window is a classic Tk widget that ttk styles do not reach, so its background is read
  // from the widget itself.
  EXPECT_EQ(w.call({".", "cget", "-background"}), "#F6F3FF");
}

}  // namespace
}  // namespace tavrin
