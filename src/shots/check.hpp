#pragma once
// The shot check: every clip of a plan that its look finds unusable (shots/look.hpp) goes
// to a usable moment of the same file. A clip with a hard cut just inside one edge is
// nudged past the cut where less than NUDGE_MOST does it; any other is re-rolled, as the
// review grid's re-roll does (snapped to pauses where the plan is), until a moment passes.
// A file where no usable moment turns up (a still picture, a slide, black under a
// podcast's sound) keeps its clips where they were. The plan's structure never changes:
// each slot keeps its file, the order stays, and so does the total (but where a re-roll
// is snapped to pauses).
//
// Deterministic: with a seed, the same plan, footage and settings give the same clips,
// whatever the looks already known (each clip is judged by the look of its own stretch).

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/random.hpp"
#include "media/pauses.hpp"
#include "plan/clip.hpp"
#include "shots/look.hpp"

namespace tavrin::shots {

// How many other moments one clip tries before it stays where it was.
inline constexpr int TRIES_PER_CLIP = 12;
// How many moments a file tries in all while none of it has passed; then it counts as a
// file without a usable moment.
inline constexpr int TRIES_PER_BARE_FILE = 6;

// What a check may change and how.
struct CheckRules {
  double clip_length = 0.0;
  const PointsMap* snap_points = nullptr;  // a re-roll snaps to these, as the grid's does
  std::optional<Seed> seed;               // absent: fresh randomness
  std::vector<bool> movable;              // by clip; empty: every clip may move
};

struct Checked {
  Plan clips;
  std::size_t moved = 0;      // clips at another moment than before
  std::vector<Fault> faults;  // by clip: what is still wrong with it (none where its look is missing)
  std::size_t judged = 0;     // clips whose moment was judged by a look (none: FFmpeg could not look)
};

// The generator of a check's re-rolls: from the seed (a seed of its own, drawn apart from
// the plan's), or from fresh randomness.
Rng check_rng(const std::optional<Seed>& seed);

// `clips` with every movable unusable clip moved; the looks it needs, and those of the
// clips that may not move, are made into `looks` (look_missing). No new look starts once `stop` answers true; the clips then
// stand as far as the check got.
Checked check(const Plan& clips, const CheckRules& rules, Looks& looks, const std::function<bool()>& stop = {});

// The fault of every clip of `clips` as the looks known show it (fault_in).
std::vector<Fault> faults_of(const Plan& clips, const Looks& looks);

// `clips` with clip `index` nudged by less than NUDGE_MOST so that the one hard cut near
// one of its edges falls outside it, where its neighbours allow and `look` then finds it
// usable; absent otherwise.
std::optional<Plan> _past_the_cut(const Plan& clips, std::size_t index, const Look& look);

}  // namespace tavrin::shots
