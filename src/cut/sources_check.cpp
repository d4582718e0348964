/*
 * Measures the sources of a saved cut again and gathers a line for each one at fault, going on to
 * the next instead of stopping at the first. The new measurements are handed back only when no
 * file has a problem, because clips_now pairs them with the cut's sources by index.
 * sources_message makes one text of the gathered lines.
 */
#include "cut/sources_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/errors.hpp"

namespace fs = std::filesystem;

namespace tavrin {

namespace {

std::string seconds(double value) { return num::fixed(value, 2) + " s"; }

std::string first_line(std::string text) {
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

Plan SourcesNow::clips_now(const Cut& cut) const {
  // Looks up a new measurement by the key of the saved source at the same index. Clips cut from
  // one file then share a single Source object.
  std::map<std::string, std::shared_ptr<const Source>, std::less<>> now;
  for (std::size_t i = 0; i < cut.sources.size() && i < sources.size(); ++i)
    now.emplace(cut.sources[i].key(), std::make_shared<const Source>(sources[i]));
  Plan clips;
  clips.reserve(cut.clips.size());
  // `at` throws std::out_of_range when a clip's source has no measurement, as happens when
  // `sources` was cleared because of problems.
  for (const Clip& clip : cut.clips) clips.emplace_back(now.at(clip.source().key()), clip.start(), clip.duration());
  return clips;
}

SourcesNow measure_sources(const Cut& cut, const Measure& measure) {
  SourcesNow result;
  for (const Source& saved : cut.sources) {
    const std::string path = path_text(saved.path());
    std::error_code ec;
    if (!fs::exists(saved.path(), ec)) {
      result.problems.push_back("missing: " + path);
      continue;
    }
    Source now = saved;
    try {
      now = measure(saved.path());
    } catch (const FFmpegMissing&) {
      throw;  // nothing can be measured: not a fault of this file
    } catch (const RenderFailed& error) {
      result.problems.push_back("unreadable: " + path + " (" + first_line(error.reason()) + ")");
      continue;
    } catch (const std::exception& error) {
      result.problems.push_back("unreadable: " + path + " (" + first_line(error.what()) + ")");
      continue;
    }
    std::vector<std::string> changes;
    if (std::abs(now.duration() - saved.duration()) > CUT_SLACK)
      changes.push_back("length " + seconds(now.duration()) + ", was " + seconds(saved.duration()));
    if (now.size() != saved.size())
      changes.push_back("size " + std::to_string(now.width()) + "×" + std::to_string(now.height()) + ", was " +
                        std::to_string(saved.width()) + "×" + std::to_string(saved.height()));
    // The slack grows with the rate: at 30 fps it is 0.00003, so 29.97 against 30 is a change but
    // a rounding difference is not. Below 1 fps it stays at 0.000001.
    if (std::abs(now.fps() - saved.fps()) > 1e-6 * std::max(1.0, saved.fps()))
      changes.push_back("frame rate " + num::general(now.fps(), 6) + ", was " + num::general(saved.fps(), 6));
    if (now.has_audio() != saved.has_audio())
      changes.push_back(now.has_audio() ? "has sound, had none" : "has no sound, had some");
    if (!changes.empty()) {
      std::string line = "changed: " + path + " (";
      for (std::size_t i = 0; i < changes.size(); ++i) line += (i ? "; " : "") + changes[i];
      result.problems.push_back(line + ")");
      continue;
    }
    result.sources.push_back(std::move(now));
  }
  // Skipped files leave gaps, so a partial list would no longer line up with the cut's sources by
  // index.
  if (!result.problems.empty()) result.sources.clear();
  return result;
}

std::string sources_message(const fs::path& file, const std::vector<std::string>& problems, std::size_t listed) {
  std::string text = path_text(file.filename()) + ": " + std::to_string(problems.size()) +
                     (problems.size() == 1 ? " source file is missing or has" : " source files are missing or have") +
                     " changed since the cut was saved, so the cut cannot be used.";
  // A list cut short by a line or two would read oddly: it is cut where it saves some.
  const std::size_t shown = problems.size() > listed && problems.size() - listed > 1 ? listed : problems.size();
  // With `listed` 5, six problems are all shown, as 6 - 5 is not above 1; seven give five and
  // "…and 2 more." Comparing the sizes first keeps the unsigned subtraction from wrapping around.
  for (std::size_t i = 0; i < shown; ++i) text += "\n\n" + problems[i];
  if (shown < problems.size()) text += "\n\n…and " + std::to_string(problems.size() - shown) + " more.";
  return text;
}

}  // namespace tavrin
