#pragma once
// The engine for programs that use it without the window: include this header alone
// and link tavrin_engine. Its public names, in namespace tavrin:
//
//   Source          measured source record                        ffmpeg/source.hpp
//   probe           measures one file into a Source               ffmpeg/probe.hpp
//   Clip            one planned cut                               plan/clip.hpp
//   ImpossiblePlan  error: the plan cannot be cut                 plan/clip.hpp
//   build           plans a montage                               plan/planner.hpp
//   capacity        non-overlapping clips of a length in a source plan/planner.hpp
//   clip_count      how many clips fill a total length            plan/planner.hpp
//   summarise       the one-line description of a plan            plan/planner.hpp
//   QUALITY         quality name to encoder quality number        render/settings.hpp
//   SIZE_PRESETS    output size presets                           render/output_shape.hpp
//   Settings        output settings of one render                 render/settings.hpp
//   render          encodes a plan into one file                  render/render.hpp
//
// What probe and render fail with comes along, so that a caller can tell the kinds
// apart: FFmpegMissing, RenderFailed and Cancelled (ffmpeg/errors.hpp).
//
// Re-roll and nudge, pause detection, stills and preview are reached through their own
// headers. Nothing here includes anything of the window.

#include "ffmpeg/errors.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/source.hpp"
#include "plan/clip.hpp"
#include "plan/planner.hpp"
#include "render/output_shape.hpp"
#include "render/render.hpp"
#include "render/settings.hpp"

namespace tavrin {
using plan::build;
using plan::capacity;
using plan::clip_count;
using plan::summarise;
}  // namespace tavrin
