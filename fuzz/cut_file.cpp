// Cut files, as users exchange and edit them: whatever the reader accepts holds lengths the
// window accepts, and the writer writes it back so that it reads the same; every refusal is
// a BadCut with a message.

#include <cmath>

#include "base/numtext.hpp"
#include "cut/cut_file.hpp"
#include "fuzz.hpp"
#include "gui/model/fields.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = "/fuzz/footage/cut.tavrin";
  Cut cut;
  try {
    cut = cut_from_text(fuzz::text_of(data, size), file);
  } catch (const BadCut& refused) {
    FUZZ_CHECK(std::string_view(refused.what()).starts_with("cut.tavrin: ") && std::string_view(refused.what()).size() > 12,
               refused.what());
    return 0;
  }
  // The lengths are ones the window's fields show and read back as they are.
  for (const double length : {cut.recipe.total, cut.recipe.clip}) {
    FUZZ_CHECK(std::isfinite(length) && length > 0, num::round_trip(length));
  }
  const std::optional<Recipe> shown = RecipeFields::of(cut.recipe).recipe();
  FUZZ_CHECK(shown && *shown == cut.recipe, num::round_trip(cut.recipe.total) + " " + num::round_trip(cut.recipe.clip));
  for (const Clip& clip : cut.clips) {
    FUZZ_CHECK(std::isfinite(clip.start()) && clip.start() >= 0 && std::isfinite(clip.duration()) && clip.duration() > 0,
               num::round_trip(clip.start()) + " " + num::round_trip(clip.duration()));
  }
  // Written and read again, it is the same cut.
  const std::string written = cut_text(cut, file);
  Cut again;
  try {
    again = cut_from_text(written, file);
  } catch (const BadCut& refused) {
    FUZZ_CHECK(false, std::string(refused.what()) + "\n" + written);
  }
  FUZZ_CHECK(cut_text(again, file) == written, written + "\n---\n" + cut_text(again, file));
  FUZZ_CHECK(again.recipe == cut.recipe && again.output == cut.output && again.clips.size() == cut.clips.size() &&
                 again.sources.size() == cut.sources.size() && again.points == cut.points,
             written);
  for (std::size_t i = 0; i < cut.clips.size(); ++i) {
    FUZZ_CHECK(again.clips[i].start() == cut.clips[i].start() && again.clips[i].duration() == cut.clips[i].duration(),
               written);
  }
  return 0;
}
