// Lengths and seeds as typed in the window or given on the command line: both read a text
// the same way, a length read is one the window shows and reads back as the same number,
// and a seed text always gives a generator.

#include <cmath>
#include <cstring>

#include "base/numtext.hpp"
#include "base/random.hpp"
#include "cli/options.hpp"
#include "fuzz.hpp"
#include "gui/model/fields.hpp"

using namespace tavrin;

namespace {

std::string bits(double value) {
  std::uint64_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return std::to_string(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> texts = fuzz::parts(fuzz::text_of(data, size), 3);
  const std::string total(texts[0]), clip(texts[1]), seed(texts[2]);

  for (const std::string& text : {total, clip}) {
    if (const std::optional<double> value = num::parse_number(text)) {
      FUZZ_CHECK(std::isfinite(*value), text);
      const std::string shown = num::round_trip(*value);
      const std::optional<double> again = num::parse_number(shown);
      FUZZ_CHECK(again && bits(*again) == bits(*value), text + " shown as " + shown);
    }
  }

  // Any seed text gives a generator, one seed one sequence.
  const std::optional<Seed> value = Seed::from_text(seed);
  if (value) {
    FUZZ_CHECK(!value->words().empty(), seed);
    Rng one(*value), two(*value);
    FUZZ_CHECK(one.next() == two.next(), seed);
  } else {
    FUZZ_CHECK(num::trim(seed).empty(), seed);
  }
  if (const std::optional<Seed> integer = Seed::parse_integer(seed)) FUZZ_CHECK(integer == value, seed);

  // The window's fields and the command line agree on every text a command line can hold
  // (no zero byte: an argument ends there); a length of 0 or less, which the window's
  // planner refuses, the command line refuses as a bad argument.
  RecipeFields fields;
  fields.total = total;
  fields.clip = clip;
  fields.seed = seed;
  const std::optional<Recipe> window = fields.recipe();
  if (fuzz::text_of(data, size).find('\0') != std::string_view::npos) return 0;
  const cli::Parsed parsed =
      cli::parse_command_line({"--total=" + total, "--clip=" + clip, "--seed=" + seed, "--dry-run", "clip.mp4"});
  if (window && window->total > 0 && window->clip > 0) {
    FUZZ_CHECK(parsed.options.has_value(), total + " | " + clip + " | " + seed + "\n" + parsed.err);
    const Recipe& line = parsed.options->recipe;
    FUZZ_CHECK(bits(line.total) == bits(window->total) && bits(line.clip) == bits(window->clip),
               total + " | " + clip);
    FUZZ_CHECK(line.seed == seed && line.seed_value() == window->seed_value(), seed + " | " + line.seed);
  } else {
    FUZZ_CHECK(!parsed.options.has_value() && parsed.exit_code != 0, total + " | " + clip);
  }

  return 0;
}
