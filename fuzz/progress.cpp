// ffmpeg's -progress records: any line gives nothing or a fraction from 0 to 1, and the
// records ffmpeg writes read as the time they carry.

#include <cmath>

#include "base/numtext.hpp"
#include "ffmpeg/progress.hpp"
#include "fuzz.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    for (const double total : {1e-9, 0.04, 30.0, 3600.0, 1e15, 0.0, -1.0, std::nan("")}) {
      const std::optional<double> fraction = _progress_fraction(line, total);
      FUZZ_CHECK(!fraction || (*fraction >= 0 && *fraction <= 1), std::string(line) + " of " + num::round_trip(total));
      FUZZ_CHECK(!fraction || total > 0, std::string(line));
    }
    at = end + 1;
  }
  // A record as ffmpeg writes it.
  const std::string micros = std::to_string(size * 1000);
  const std::optional<double> half = _progress_fraction("out_time_us=" + micros, static_cast<double>(size) / 500.0);
  FUZZ_CHECK(size == 0 || (half && std::fabs(*half - 0.5) < 1e-9), micros);
  return 0;
}
