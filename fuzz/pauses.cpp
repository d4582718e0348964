// silencedetect's lines in ffmpeg's error output: any text gives pauses that end after they
// start, at times that are numbers, and cut points in order.

#include <algorithm>
#include <cmath>

#include "base/numtext.hpp"
#include "fuzz.hpp"
#include "silence/detect.hpp"

using namespace tavrin;
using namespace tavrin::silence;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const std::vector<Pause> pauses = _read_report(text);
  for (const Pause& pause : pauses) {
    FUZZ_CHECK(std::isfinite(pause.start) && std::isfinite(pause.end) && pause.end > pause.start,
               num::round_trip(pause.start) + " " + num::round_trip(pause.end));
  }
  const std::vector<double> points = cut_points(pauses);
  FUZZ_CHECK(points.size() <= pauses.size(), std::to_string(points.size()));
  FUZZ_CHECK(std::is_sorted(points.begin(), points.end()), std::to_string(points.size()));
  for (const double point : points) FUZZ_CHECK(std::isfinite(point), num::round_trip(point));
  for (const std::string_view label : {START_LABEL, END_LABEL}) {
    for (const double value : _report_values(text, label)) FUZZ_CHECK(std::isfinite(value), num::round_trip(value));
  }
  return 0;
}
