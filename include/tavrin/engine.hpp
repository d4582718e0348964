#pragma once
// The engine for programs that use it without the window: include this header alone
// and link tavrin_engine. Its public names, in namespace tavrin:
//
//   Source          measured source record                        media/source.hpp
//   probe           measures one file into a Source               ffmpeg/probe.hpp
//   Clip            one planned cut                               plan/clip.hpp
//   ImpossiblePlan  error: the plan cannot be cut                 plan/clip.hpp
//   build           plans a montage                               plan/planner.hpp
//   capacity        non-overlapping clips of a length in a source plan/planner.hpp
//   clip_count      how many clips fill a total length            plan/planner.hpp
//   summarise       the one-line description of a plan            plan/planner.hpp
//   QUALITY         quality name to encoder quality number        render/settings.hpp
//   SIZE_PRESETS    output size presets                           media/output_shape.hpp
//   Settings        output settings of one render                 render/settings.hpp
//   render          encodes a plan into one file                  render/render.hpp
//
// What each call can fail with, each a message for the user; the kinds come along so
// that a caller can tell them apart:
//   probe      FFmpegMissing (no ffprobe); RenderFailed (not readable as video, no
//              video stream, not a regular file); proc::StartError (ffprobe could not
//              be started); std::runtime_error (ffprobe's report cannot be read)
//   build      ImpossiblePlan (no sources, lengths of 0 or less, sources too short,
//              not enough footage)
//   render     std::invalid_argument ("nothing to render"); FFmpegMissing; RenderFailed
//              (FFmpeg failed); Cancelled; std::system_error (a folder, the graph file
//              or the partial file cannot be made or moved into place)
//   capacity, clip_count and summarise raise nothing of their own.
// FFmpegMissing, RenderFailed and Cancelled are in ffmpeg/errors.hpp, StartError in
// sys/process.hpp.
//
// Re-roll and nudge, pause detection, stills and preview are reached through their own
// headers. Nothing here includes anything of the window.

#include "ffmpeg/errors.hpp"
#include "ffmpeg/probe.hpp"
#include "media/output_shape.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"
#include "plan/planner.hpp"
#include "render/render.hpp"
#include "render/settings.hpp"
#include "sys/process.hpp"

namespace tavrin {
using plan::build;
using plan::capacity;
using plan::clip_count;
using plan::summarise;
}  // namespace tavrin
