#include "cli/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "cli/exit_codes.hpp"

namespace tavrin::cli {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

CliOptions parsed_ok(std::vector<std::string> args) {
  args.push_back("a.mp4");
  const Parsed parsed = parse_command_line(args);
  EXPECT_TRUE(parsed.options) << parsed.err;
  return parsed.options.value_or(CliOptions{});
}

// What no option asks for is not done; the recipe and the output settings start where
// the window starts (tests/gui/model/start_values_test.cpp).
TEST(CliOptions, NothingIsAskedForByDefault) {
  const CliOptions o = parsed_ok({"b.mp4"});
  EXPECT_EQ(o.files, (std::vector<std::string>{"b.mp4", "a.mp4"}));
  EXPECT_EQ(o.recipe, Recipe{});
  EXPECT_EQ(o.output, OutputChoice{});
  EXPECT_FALSE(o.seed_given);
  EXPECT_FALSE(o.size_given || o.fit_given || o.quality_given || o.loudness_given);
  EXPECT_FALSE(o.dry_run || o.json || o.yes);
  EXPECT_FALSE(o.cut || o.save_cut || o.export_path);
}

// Lengths are read by the window's reading of its length fields, the seed by its
// reading of the seed box: whatever those give, the command line gives.
TEST(CliOptions, LengthsAndSeedAreReadAsTheWindowReadsThem) {
  for (const std::string text : {"30", " 12.5 ", "1e2", "1_000", ".5", "5.", "+7", "1e-300"}) {
    SCOPED_TRACE(text);
    const CliOptions o = parsed_ok({"--total", text, "--clip=" + text});
    EXPECT_EQ(o.recipe.total, num::parse_number(text).value());
    EXPECT_EQ(o.recipe.clip, num::parse_number(text).value());
  }
  for (const std::string text : {"42", " 042 ", "-7", "abc", "beach-v3", "", "   ", "123456789012345678901234567890",
                                 "naïve", "1_000"}) {
    SCOPED_TRACE(text);
    const CliOptions o = parsed_ok({"--seed=" + text});
    EXPECT_TRUE(o.seed_given);
    EXPECT_EQ(o.recipe.seed, text);
    EXPECT_EQ(o.recipe.seed_value(), Seed::from_text(text));
  }
  // The worked readings themselves.
  EXPECT_EQ(parsed_ok({"--total", "1e2"}).recipe.total, 100.0);
  EXPECT_EQ(parsed_ok({"--seed", "abc"}).recipe.seed_value(), Seed(867549510));
  EXPECT_EQ(parsed_ok({"--seed", " 042 "}).recipe.seed_value(), Seed(42));
  EXPECT_EQ(parsed_ok({"--seed", "beach-v3"}).recipe.seed_value(), parsed_ok({"--seed", "3v-hcaeb"}).recipe.seed_value());
  EXPECT_FALSE(parsed_ok({"--seed", ""}).recipe.seed_value());  // blank: a new cut every run
  // "--seed=" is the empty seed; it does not take the next word for its value.
  const Parsed empty = parse_command_line({"--seed=", "--dry-run", "a.mp4"});
  ASSERT_TRUE(empty.options) << empty.err;
  EXPECT_TRUE(empty.options->seed_given);
  EXPECT_EQ(empty.options->recipe.seed, "");
  EXPECT_TRUE(empty.options->dry_run);
  EXPECT_EQ(parse_command_line({"--", "--seed="}).options->files, std::vector<std::string>{"--seed="});
}

TEST(CliOptions, SwitchesAndNames) {
  const CliOptions o = parsed_ok({"--no-shuffle", "--pauses", "--mute", "--dry-run", "--json", "-y", "--size",
                                  "vertical", "--fit", "pad", "--quality", "small", "-o", "  out dir/m.mp4 "});
  EXPECT_FALSE(o.recipe.shuffle);
  EXPECT_TRUE(o.recipe.cut_at_pauses && o.output.mute && o.dry_run && o.json && o.yes);
  EXPECT_EQ(o.output.size, "vertical");
  EXPECT_EQ(o.output.fit, FitMode::pad);
  EXPECT_EQ(o.output.quality, "small");
  EXPECT_EQ(o.output.path, path_from_text("out dir/m.mp4"));  // the blanks around it dropped, as the window does
  EXPECT_TRUE(parsed_ok({"--yes"}).yes);
  // Pauses: on by default; --pauses, kept for the scripts that name it, asks for the default.
  EXPECT_FALSE(parsed_ok({"--no-pauses"}).recipe.cut_at_pauses);
  EXPECT_TRUE(parsed_ok({"--pauses"}).recipe.cut_at_pauses);
  EXPECT_FALSE(parsed_ok({"--no-shot-check"}).recipe.shot_check);
  EXPECT_FALSE(parsed_ok({"--loudness", "source"}).output.even_loudness);
  EXPECT_TRUE(parsed_ok({"--loudness=even"}).output.even_loudness);
  EXPECT_TRUE(parsed_ok({"--loudness=source"}).loudness_given);
  EXPECT_EQ(parsed_ok({"--output=x.mp4"}).output.path, path_from_text("x.mp4"));
  // After "--" everything is a file, also a name that looks like an option.
  EXPECT_EQ(parsed_ok({"--", "-intro.mp4"}).files, (std::vector<std::string>{"-intro.mp4", "a.mp4"}));
}

TEST(CliOptions, BadArgumentsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{}, "FILE is required"},
      {{"a.mp4", "--total", "abc"}, "Lengths must be numbers: --total \"abc\""},
      {{"a.mp4", "--clip", "inf"}, "Lengths must be numbers: --clip \"inf\""},
      {{"a.mp4", "--clip", "nan"}, "Lengths must be numbers: --clip \"nan\""},
      {{"a.mp4", "--total", "1e999"}, "Lengths must be numbers: --total \"1e999\""},
      // A length the window reads, but that can cut nothing.
      {{"a.mp4", "--total", "0"}, "Lengths must be greater than zero: --total \"0\""},
      {{"a.mp4", "--total", "-3"}, "Lengths must be greater than zero: --total \"-3\""},
      {{"a.mp4", "--total=-0"}, "Lengths must be greater than zero: --total \"-0\""},
      {{"a.mp4", "--clip", " 0.000 "}, "Lengths must be greater than zero: --clip \" 0.000 \""},
      {{"a.mp4", "--clip=-1e-9"}, "Lengths must be greater than zero: --clip \"-1e-9\""},
      {{"a.mp4", "--clip", "0", "--total", "abc"}, "Lengths must be numbers: --total \"abc\""},
      {{"a.mp4", "--size", "4k"}, "--size: 4k not in {source,1080p,720p,vertical,square}"},
      {{"a.mp4", "--fit", "stretch"}, "--fit: stretch not in {crop,pad}"},
      {{"a.mp4", "--quality", "ultra"}, "--quality: ultra not in {high,balanced,small}"},
      {{"a.mp4", "--loudness", "loud"}, "--loudness: loud not in {even,source}"},
      {{"a.mp4", "--frobnicate"}, "--frobnicate"},
      {{"a.mp4", "--seed"}, "--seed"},
      {{"a.mp4", "-o", "  "}, "--output: the path is empty"},
      {{"a.mp4", "--pauses", "--no-pauses"}, "--pauses and --no-pauses cannot be given together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed parsed = parse_command_line(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exit_code, EXIT_BAD_ARGUMENTS);
    EXPECT_THAT(parsed.err, StartsWith("tavrin-cli: "));
    EXPECT_THAT(parsed.err, HasSubstr(c.reason));
    EXPECT_THAT(parsed.err, EndsWith("\nRun 'tavrin-cli --help' for the options.\n"));
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(CliOptions, HelpAndVersion) {
  const Parsed help = parse_command_line({"--help"});
  EXPECT_FALSE(help.options);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part : {"tavrin-cli", "--total", "--clip", "--seed", "--no-shuffle", "--pauses", "--no-pauses", "--size",
                           "source, 1080p, 720p, vertical, square", "crop|pad", "high|balanced|small", "--mute", "--loudness", "even|source",
                           "--output", "--dry-run", "--json", "--yes", "Exit status:", "130"})
    EXPECT_THAT(help.out, HasSubstr(part));
  EXPECT_EQ(help_text(), help.out);

  const Parsed version = parse_command_line({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_THAT(version.out, StartsWith("tavrin-cli "));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The help fits the width it is given: no line is wider, no word is broken or lost, and
// a line too long goes on under its own text: an option's description, an exit status's
// meaning.
TEST(CliOptions, HelpFitsTheWidth) {
  const std::vector<std::string> words = words_of(help_text(1000));
  struct Case {
    std::size_t width;
    std::vector<std::string> continued;  // the first words of lines that go on below
  };
  const Case cases[] = {
      {80, {"Write the cut", "Render the clips", "Source videos"}},
      {60, {"Write the cut", "stopped with Ctrl-C", "Keep clips of black"}},
      {40, {"Write the cut", "stopped with Ctrl-C", "Length of each clip"}},
      {120, {"Write the cut"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string help = help_text(c.width);
    EXPECT_EQ(words_of(help), words);
    const std::vector<std::string> lines = lines_of(help);
    for (const std::string& line : lines) EXPECT_LE(utf8::length(line), c.width) << line;
    for (const std::string& first : c.continued) {
      SCOPED_TRACE(first);
      const auto at = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return line.find(first) != std::string::npos; });
      ASSERT_LT(at + 1, lines.end());
      EXPECT_EQ((at + 1)->find_first_not_of(' '), at->find(first)) << *at << "\n" << *(at + 1);
    }
  }
}

}  // namespace
}  // namespace tavrin::cli
