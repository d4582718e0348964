/*
 * Renders a finished PlanReport as text or JSON without changing it. The summary line is built by
 * the shared tavrin::plan_line from the report's cut, and the JSON embeds that same line, so both
 * forms agree. In the JSON, clips refer to sources by position, which is why the sources are
 * written and indexed before the clips.
 */
#include "cli/report.hpp"

#include <algorithm>
#include <map>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "cut/session.hpp"
#include "plan/planner.hpp"

namespace tavrin::cli {

namespace {

// Text wider than its column is returned whole: a long value pushes its row out of line but loses
// no digits.
std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

bool snapped(const PlanReport& report) { return points_in_use(report.cut.recipe.cut_at_pauses, report.cut.points).has_value(); }

FrameSize output_shape(const PlanReport& report) { return tavrin::output_shape(report.cut.output.size, report.cut.sources); }

// Reads the clips and the moved count as they stand, so the shot check has to be over before this
// is called.
std::string plan_line(const PlanReport& report) {
  const Cut& cut = report.cut;
  return tavrin::plan_line(cut.clips, cut.sources, cut.recipe.clip, snapped(report), cut.output.size, report.moved);
}

std::string plan_table(const Plan& clips) {
  // At least 4, the width of the "clip" heading; 12345 clips widen the column to 5.
  const std::size_t number_width = std::max<std::size_t>(4, num::general(double(clips.size()), 15).size());
  std::string text = right("clip", number_width) + right("start", 12) + right("length", 10) + "  file\n";
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& clip = clips[i];
    text += right(num::general(double(i + 1), 15), number_width) + right(num::fixed(clip.start(), 3), 12) +
            right(num::fixed(clip.duration(), 3), 10) + "  " + clip.source().name() + "\n";
  }
  return text;
}

nlohmann::ordered_json plan_json(const PlanReport& report) {
  using json = nlohmann::ordered_json;
  // Made an array from the start, because a default json value is null and an empty list would
  // print as null instead of [].
  json sources = json::array();
  std::map<std::string, std::size_t, std::less<>> index;
  for (const Source& source : report.cut.sources) {
    // Taken before the push below, so the size is the position this entry will get. emplace keeps
    // the first position if a key comes twice.
    index.emplace(source.key(), sources.size());
    json entry = {{"path", source.key()},      {"name", source.name()},     {"duration", source.duration()},
                  {"width", source.width()},   {"height", source.height()}, {"fps", source.fps()},
                  {"has_audio", source.has_audio()}};
    // A scanned file without pauses still gets an empty list; the field is absent only when the
    // file has no entry in the points.
    if (const auto found = report.cut.points.find(source.key()); found != report.cut.points.end())
      entry["cut_points"] = found->second;
    sources.push_back(std::move(entry));
  }
  json skipped = json::array();
  for (const Skipped& file : report.skipped) skipped.push_back({{"path", file.path}, {"message", file.message}});
  // index.at throws std::out_of_range for a clip whose source is not among the cut's sources, so a
  // clip is never written with a wrong index.
  json clips = json::array();
  for (const Clip& clip : report.cut.clips)
    clips.push_back(
        {{"source", index.at(clip.source().key())}, {"start", clip.start()}, {"duration", clip.duration()}});
  const Recipe& recipe = report.cut.recipe;
  const OutputChoice& output = report.cut.output;
  // The seed is null only when it is empty and the command line gave none; an empty seed that was
  // given stays text. The recipe and output come from the cut, so with --cut they show the
  // settings in effect, not just those typed.
  json settings = {{"total", recipe.total},
                   {"clip", recipe.clip},
                   {"seed", recipe.seed.empty() && !report.options.seed_given ? json(nullptr) : json(recipe.seed)},
                   {"shuffle", recipe.shuffle},
                   {"pauses", recipe.cut_at_pauses},
                   {"shot_check", recipe.shot_check},
                   {"size", output.size},
                   {"fit", std::string(fit_text(output.fit))},
                   {"quality", output.quality},
                   {"mute", output.mute},
                   {"loudness", output.even_loudness ? "even" : "source"},
                   {"output", path_text(output.path)}};
  // ordered_json keeps the keys in the order listed here. Moving the parts out leaves the report
  // itself untouched, so plan_line can still read it.
  return {{"sources", std::move(sources)},
          {"skipped", std::move(skipped)},
          {"clips", std::move(clips)},
          {"settings", std::move(settings)},
          {"summary", plan_line(report)}};
}

std::string plan_json_text(const PlanReport& report) {
  // A path that is not valid UTF-8 (possible on POSIX) is shown with replacement
  // characters rather than failing the whole report.
  return plan_json(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tavrin::cli
