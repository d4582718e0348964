#include "plan/edit.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <tuple>
#include <vector>

#include "base/numtext.hpp"
#include "base/samepath.hpp"
#include "plan/planner.hpp"
#include "plan/snap.hpp"

namespace tavrin::plan {

namespace {

// Whether two sources are the same file, as the platform compares paths.
bool same_file(const Clip& a, const Clip& b) {
  return a.shared_source() == b.shared_source() || same_path_text(a.source().path(), b.source().path());
}

// Calls f(neighbour) for every clip at another position of the same file as the target.
template <class F>
void for_each_neighbour(const Plan& clips, std::size_t index, F f) {
  const Clip& target = clips[index];
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (i != index && same_file(clips[i], target)) f(clips[i]);
}

// The slot in which `start` lies (start / stride, truncated), or nothing when that is
// not one of the n slots.
std::optional<std::int64_t> slot_of(double start, double stride, std::int64_t n) {
  const double q = std::trunc(start / stride);
  if (!(q >= 0 && q < static_cast<double>(n))) return std::nullopt;
  return static_cast<std::int64_t>(q);
}

Plan replaced(const Plan& clips, std::size_t index, double start, double duration) {
  Plan out = clips;
  out[index] = clips[index].with(start, duration);
  return out;
}

}  // namespace

std::pair<std::int64_t, double> _slots_and_stride(const Source& source, double clip_length) {
  const std::int64_t n = std::max<std::int64_t>(1, capacity(source, clip_length));
  return {n, source.duration() / static_cast<double>(n)};
}

std::pair<double, double> _walls(const Plan& clips, std::size_t index, double around) {
  double lo = 0.0;
  double hi = clips[index].source().duration();
  for_each_neighbour(clips, index, [&](const Clip& c) {
    const double end = c.start() + c.duration();
    if (end <= around)
      lo = std::max(lo, end);
    else if (c.start() >= around)
      hi = std::min(hi, c.start());
  });
  return {lo, hi};
}

Plan reroll(const Plan& clips, std::size_t index, double clip_length, Rng* rng, const PointsMap* snap_points) {
  std::optional<Rng> own;
  if (!rng) rng = &own.emplace(Rng::from_entropy());

  const Clip& target = clips[index];
  const auto slots = _slots_and_stride(target.source(), clip_length);
  const std::int64_t n = slots.first;
  const double stride = slots.second;

  // The slots not offered: every slot that a neighbour's footage reaches into (a nudged
  // clip may reach into the next one), and the target's own. Only these few are
  // listed, so a source of many slots costs nothing extra.
  std::vector<std::int64_t> excluded;
  for_each_neighbour(clips, index, [&](const Clip& c) {
    const auto first = slot_of(c.start(), stride, n);
    if (!first) return;
    const double reach = std::ceil((c.start() + c.duration()) / stride) - 1;
    const std::int64_t last = std::clamp(static_cast<std::int64_t>(std::min(reach, static_cast<double>(n - 1))), *first, n - 1);
    for (std::int64_t slot = *first; slot <= last; ++slot) excluded.push_back(slot);
  });
  if (auto own_slot = slot_of(target.start(), stride, n)) excluded.push_back(*own_slot);
  std::sort(excluded.begin(), excluded.end());
  excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());

  const std::int64_t free_count = n - static_cast<std::int64_t>(excluded.size());
  if (free_count <= 0)
    throw ImpossiblePlan(fmt::format("{} has no other {} moment left that isn't already in the montage.",
                                     target.source().name(), _secs(clip_length)));

  // The k-th free slot in ascending order: step over the excluded slots at or below it.
  std::int64_t slot = static_cast<std::int64_t>(rng->below(static_cast<std::uint64_t>(free_count)));
  for (std::int64_t taken : excluded)
    if (taken <= slot) ++slot;

  const double d = target.duration();
  double start = static_cast<double>(slot) * stride + rng->uniform(0.0, std::max(0.0, stride - d));
  double duration = d;

  if (snap_points) {
    const auto entry = snap_points->find(target.source().key());
    if (entry != snap_points->end() && !entry->second.empty()) {
      const auto [lo, hi] = _walls(clips, index, start);
      std::tie(start, duration) = _snap_one(start, clip_length, entry->second, lo, hi);
    }
  }
  return replaced(clips, index, num::round3(start), num::round3(duration));
}

Plan nudge(const Plan& clips, std::size_t index, double delta) {
  const Clip& target = clips[index];
  const double d = target.duration();
  double lower = 0.0;
  double upper = std::max(0.0, target.source().duration() - d);
  for_each_neighbour(clips, index, [&](const Clip& c) {
    if (c.start() + c.duration() <= target.start())
      lower = std::max(lower, c.start() + c.duration());
    else if (c.start() >= target.start() + d)
      upper = std::min(upper, c.start() - d);
  });
  const double start = std::min(std::max(target.start() + delta, lower), std::max(lower, upper));
  return replaced(clips, index, num::round3(start), d);
}

}  // namespace tavrin::plan
