#pragma once
// What tavrin-cli prints about a plan: the table of clips, the summary line (the
// window's plan line), and the plan as JSON.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.hpp"
#include "cut/model.hpp"

namespace tavrin::cli {

// A file that could not be read, and why.
struct Skipped {
  std::string path;     // path text as used
  std::string message;  // the reading's own message
};

// Everything one run knows about its plan.
struct PlanReport {
  // The run's cut: the files that were read, in the order given, the cut points of the
  // files scanned for pauses, the recipe and output choice it was made with (a cut
  // file's, with --cut), the plan, and the montage's path as it will be written.
  Cut cut;
  std::vector<Skipped> skipped;
  CliOptions options;  // the command line as given
  std::size_t moved = 0;  // clips the shot check moved off unusable shots
};

// Whether the plan was cut at pauses: pauses asked for and some file has cut points.
bool snapped(const PlanReport& report);

// The output's shape as the plan line tells it: the size preset, or the shape voted
// over all sources that were read. The render is given this shape.
FrameSize output_shape(const PlanReport& report);

// The window's plan line: "{summary}  ·  {width}×{height} at {fps} fps", the shape and
// frame rate taken over all sources that were read ("6 clips from 2 of 2 sources  ·
// 30s total  ·  40 unused slots in reserve  ·  1920×1080 at 30 fps").
std::string plan_line(const PlanReport& report);

// One line per clip: its number, start and length in seconds (three decimals) and the
// file's name, under a heading line.
std::string plan_table(const Plan& clips);

// The plan as JSON:
//   {"sources": [{"path", "name", "duration", "width", "height", "fps", "has_audio"
//                 [, "cut_points"]}],
//    "skipped": [{"path", "message"}],
//    "clips": [{"source": index into sources, "start", "duration"}],
//    "settings": {"total", "clip", "seed" (text or null), "shuffle", "pauses", "shot_check", "size",
//                 "fit", "quality", "mute", "output"},
//    "summary": the plan line}
// Numbers are written so that they read back as the same doubles.
nlohmann::ordered_json plan_json(const PlanReport& report);

// plan_json as text, two-space indented, ending with a line feed.
std::string plan_json_text(const PlanReport& report);

}  // namespace tavrin::cli
