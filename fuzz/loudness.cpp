// ebur128's summaries in ffmpeg's error output: any text gives one answer per clip, and each
// measure is a loudness and a peak that are numbers (a peak of minus infinity for silence).

#include <cmath>

#include "base/numtext.hpp"
#include "fuzz.hpp"
#include "loudness/measure.hpp"

using namespace tavrin;
using namespace tavrin::loudness;

namespace {

void check(const std::optional<Measure>& measure) {
  if (!measure) return;
  const std::string said = num::round_trip(measure->lufs) + " " + num::round_trip(measure->peak_dbtp);
  FUZZ_CHECK(std::isfinite(measure->lufs), said);
  FUZZ_CHECK(std::isfinite(measure->peak_dbtp) || measure->peak_dbtp == -INFINITY, said);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = 1 + data[0] % 6;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const std::vector<std::optional<Measure>> measures = _read_summaries(text, count);
  FUZZ_CHECK(measures.size() == count, std::to_string(measures.size()));
  for (const auto& measure : measures) check(measure);
  check(_read_summary(text));
  return 0;
}
