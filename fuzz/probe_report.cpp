// ffprobe's JSON report: any report gives a Source of sane measurements, or the file is
// refused with a message that names it (RenderFailed or a runtime_error), never anything else.

#include <cmath>

#include "base/numtext.hpp"
#include "cut/cut_file.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/probe.hpp"
#include "fuzz.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const Source source = _source_of_report(fuzz::text_of(data, size), "/fuzz/footage/clip.mp4");
    const std::string said = num::round_trip(source.duration()) + " " + std::to_string(source.width()) + "x" +
                             std::to_string(source.height()) + " " + num::round_trip(source.fps()) + " " +
                             num::round_trip(source.start_time());
    FUZZ_CHECK(std::isfinite(source.duration()) && source.duration() >= 0, said);
    FUZZ_CHECK(source.width() >= 0 && source.height() >= 0, said);
    FUZZ_CHECK(source.fps() > 0 && source.fps() <= 1000, said);
    FUZZ_CHECK(std::isfinite(source.start_time()), said);
    FUZZ_CHECK(source.width() <= MAX_EDGE && source.height() <= MAX_EDGE, said);
    // Whatever is measured, a cut file keeps: written with a clip of it, it reads back.
    if (source.duration() > 0) {
      Cut cut;
      cut.sources.push_back(source);
      cut.clips.emplace_back(source, 0.0, source.duration());
      try {
        const Cut again = cut_from_text(cut_text(cut, "/fuzz/footage/cut.tavrin"), "/fuzz/footage/cut.tavrin");
        FUZZ_CHECK(again.sources.front().size() == source.size(), said);
      } catch (const BadCut& refused) {
        FUZZ_CHECK(false, said + "\n" + refused.what());
      }
    }
  } catch (const RenderFailed& refused) {
    FUZZ_CHECK(std::string_view(refused.what()).starts_with("clip.mp4: "), refused.what());
  } catch (const std::runtime_error& refused) {
    FUZZ_CHECK(std::string_view(refused.what()).starts_with("clip.mp4: ffprobe's report cannot be read: "),
               refused.what());
  }
  return 0;
}
