// What the shot check's detectors print (blackdetect, freezedetect, scdet through a metadata
// printer per stretch): any text gives one answer per stretch, and every look lies within
// its stretch, in order, at times that are numbers.

#include <algorithm>
#include <cmath>

#include "base/numtext.hpp"
#include "fuzz.hpp"
#include "shots/look.hpp"

using namespace tavrin;
using namespace tavrin::shots;

namespace {

std::string told(const Span& span) { return num::round_trip(span.from) + ".." + num::round_trip(span.to); }

void check_spans(const std::vector<Span>& spans, const Span& seen) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    FUZZ_CHECK(std::isfinite(span.from) && std::isfinite(span.to) && span.from < span.to, told(span));
    FUZZ_CHECK(span.from >= seen.from && span.to <= seen.to, told(span) + " in " + told(seen));
    if (i > 0) FUZZ_CHECK(spans[i - 1].to < span.from, told(spans[i - 1]) + " then " + told(span));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: how many stretches (1..6) and where their files' time lines start.
  const std::size_t count = 1 + data[0] % 6;
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < count; ++i) {
    const double origin = (data[0] & 0x80) ? 1.4 * static_cast<double>(i) : 0.0;
    stretches.push_back({"/fuzz/footage/clip.mp4", origin, {10.0 * static_cast<double>(i), 10.0 * static_cast<double>(i) + 5.35}, {}});
  }
  const std::vector<std::optional<Look>> looks = _read_looks(fuzz::text_of(data + 1, size - 1), stretches);
  FUZZ_CHECK(looks.size() == count, std::to_string(looks.size()));
  for (std::size_t i = 0; i < count; ++i) {
    if (!looks[i]) continue;
    const Look& look = *looks[i];
    FUZZ_CHECK(look.seen == stretches[i].span, told(look.seen));
    check_spans(look.black, look.seen);
    check_spans(look.frozen, look.seen);
    FUZZ_CHECK(std::is_sorted(look.cuts.begin(), look.cuts.end()), std::to_string(look.cuts.size()));
    for (const double cut : look.cuts) FUZZ_CHECK(std::isfinite(cut), num::round_trip(cut));
    // Judging a clip by it is defined for every clip inside the stretch.
    const Fault fault = fault_of(look.seen.from + 0.35, 4.65, look);
    FUZZ_CHECK(fault == Fault::none || !fault_word(fault).empty(), std::to_string(static_cast<int>(fault)));
  }
  return 0;
}
