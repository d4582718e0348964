#pragma once
// The slot planner: which moments of which sources make up the montage.
//
// Each usable source is divided into equal slots, each at least one clip long; every
// clip takes a different slot and starts at a random offset inside that slot's slack,
// so clips of one source never overlap and a request that cannot be met is recognised
// by arithmetic before anything is chosen. Sources are dealt round-robin in a shuffled
// rotation, one clip per visit. Pure: no files, no FFmpeg, nothing kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "media/pauses.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"

namespace tavrin::plan {

// The most slots, and the most clips, that one call of build deals. Planning holds one
// number per slot and draws once per slot, so a clip length typed a few zeros too short
// would otherwise stall the window for minutes or exhaust memory; ten 10-hour sources in
// 0.1 s clips use 3.6 million.
inline constexpr std::int64_t MAX_SLOTS = 10'000'000;

// How many non-overlapping clips of `clip_length` the source yields: the floor quotient
// of its duration by the clip length; 0 for a clip length of 0 or less.
std::int64_t capacity(const Source& source, double clip_length);

// How many clips fill `total_length`: a leftover of more than 0.01 s adds a whole clip.
// 0 when either length is 0 or less.
std::int64_t clip_count(double total_length, double clip_length);

// Plans a montage. `seed` absent seeds from system entropy; `shuffle` off gives the
// clips grouped by path text, each group in time order; `allow_reuse` lets slots be
// dealt again once every slot has been dealt; `snap_points` (absent or empty: none)
// moves the cuts of sources with cut points into pauses. Never changes its input.
// Throws ImpossiblePlan with a message for the user, also when the sources hold more
// than MAX_SLOTS slots of the clip length or more than MAX_SLOTS clips are needed. When
// the sources hold too few clips, the message's advice follows the cause: a total longer
// than all the sources together is reduced (or sources added), else the clip shortened.
Plan build(const std::vector<Source>& sources, double total_length, double clip_length,
           const std::optional<Seed>& seed = std::nullopt, bool shuffle = true, bool allow_reuse = false,
           const PointsMap* snap_points = nullptr);

// `clips` in the order of a plan without shuffle: grouped by path text (compared byte
// by byte), each group in time order; clips that tie keep their order.
Plan in_source_order(Plan clips);

// Shortens the last clip so that the plan ends at `total_length`, as build does: when
// the clips run over it by more than 0.001 s and what is left of the last clip is at
// least half of min(clip_length, total_length). Otherwise nothing changes.
void fit_to_total(Plan& clips, double total_length, double clip_length);

// `clips` as build would give them with these cut points: the clips of every source with
// points snapped to them (snap.hpp), then the last one fitted to the total
// (fit_to_total). For a plan made without points, whose files are scanned afterwards.
Plan snapped_to(const Plan& clips, const PointsMap& points, double total_length, double clip_length);

// The one-line description of a plan for the plan line.
std::string summarise(const Plan& clips, const std::vector<Source>& sources, double clip_length,
                      bool snapped = false);

// The length format of the planner's messages: "5s", "0.25s", "1m 2s", "60m 0s".
std::string _secs(double value);

}  // namespace tavrin::plan
