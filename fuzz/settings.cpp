// The settings file: whatever it holds, the window starts with values it accepts, and what
// it writes back reads as the same values and keeps the fields it does not know.

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/numtext.hpp"
#include "fuzz.hpp"
#include "gui/model/remembered.hpp"
#include "media/quality.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const Remembered values = remembered_from_text(text);
  for (const std::string& length : {values.recipe.total, values.recipe.clip}) {
    const std::optional<double> value = num::parse_number(length);
    FUZZ_CHECK(value && *value > 0, length);
  }
  FUZZ_CHECK(values.recipe.recipe().has_value(), values.recipe.total + " " + values.recipe.clip);
  FUZZ_CHECK(std::any_of(std::begin(SIZE_PRESETS), std::end(SIZE_PRESETS),
                         [&](const SizePreset& preset) { return preset.name == values.output.size; }),
             values.output.size);
  FUZZ_CHECK(std::any_of(std::begin(QUALITY), std::end(QUALITY),
                         [&](const QualityLevel& level) { return level.name == values.output.quality; }),
             values.output.quality);
  if (values.window) {
    FUZZ_CHECK(values.window->first > 0 && values.window->second > 0, std::to_string(values.window->first));
  }
  const std::string written = remembered_text(values, text);
  FUZZ_CHECK(remembered_from_text(written) == values, written);
  // Fields of others stay (the window's size and the folders are ours, and go when unusable).
  const nlohmann::json old = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const nlohmann::json now = nlohmann::json::parse(written);
  if (old.is_object()) {
    for (const auto& [key, value] : old.items()) {
      if (key != "window" && key != "add_folder" && key != "save_folder") FUZZ_CHECK(now.contains(key), key + "\n" + written);
    }
  }
  return 0;
}
