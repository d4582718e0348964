// The window and the command line start from the same settings, so that the same files,
// lengths and seed text give the same plan in both without a setting touched.

#include <gtest/gtest.h>

#include "cli/options.hpp"
#include "gui/model/remembered.hpp"
#include "remembered_print.hpp"

namespace tavrin {
namespace {

TEST(StartValues, TheCommandLineStartsWhereTheWindowDoes) {
  const Remembered window;  // the window's controls when nothing is remembered
  const cli::Parsed parsed = cli::parse_command_line({"a.mp4"});
  ASSERT_TRUE(parsed.options) << parsed.err;
  const cli::CliOptions& line = *parsed.options;
  // The command line's settings as the window's controls would show them.
  Remembered shown;
  shown.recipe = RecipeFields::of(line.recipe);
  shown.output = line.output;
  EXPECT_EQ(shown, window);
  EXPECT_EQ(line.recipe, window.recipe.recipe());
}

}  // namespace
}  // namespace tavrin
