#pragma once
// Single-clip edits from the Shots grid: a re-roll swaps a clip for another moment of
// the same source; a nudge moves it a step earlier or later, stopping against its
// neighbours. Both return a new plan that differs from the given one only at `index`.
//
// Neighbours of the target are the clips at other positions whose source path is the
// same file as the platform compares paths: exactly on Linux and macOS, without regard
// to letter case on Windows.

#include <cstdint>
#include <utility>

#include "base/random.hpp"
#include "media/pauses.hpp"
#include "plan/clip.hpp"

namespace tavrin::plan {

// The slot grid a re-roll uses: n = max(1, capacity) slots of stride duration / n. A
// source shorter than the clip length gets one slot spanning the whole file.
std::pair<std::int64_t, double> _slots_and_stride(const Source& source, double clip_length);

// (lo, hi): the nearest ends and starts of the target's neighbours on either side of
// the instant `around`, bounded by the two ends of the file. A neighbour running across
// `around` is no wall.
std::pair<double, double> _walls(const Plan& clips, std::size_t index, double around);

// Moves the clip at `index` to a random free slot of its source (one not holding a
// neighbour's start, and not its own). `rng` absent: a fresh generator from system
// entropy. With cut points for the source in `snap_points`, the new clip is snapped
// between the walls around its unsnapped start. Throws ImpossiblePlan when no slot is
// free. `index` must name an existing clip.
Plan reroll(const Plan& clips, std::size_t index, double clip_length, Rng* rng = nullptr,
            const PointsMap* snap_points = nullptr);

// Moves the clip at `index` by `delta` seconds, as far as its neighbours and the file
// allow. Never fails; a clip that cannot move keeps its start.
Plan nudge(const Plan& clips, std::size_t index, double delta);

}  // namespace tavrin::plan
