/*
 * Moves clip boundaries onto cut points, one file at a time. Clips are grouped by source key and
 * walked in time order, and each is fitted between the snapped end of the clip before it and the
 * unsnapped start of the one after. Results go back to the clips' original list positions.
 */
#include "plan/snap.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/numtext.hpp"

namespace tavrin::plan {

// The start is settled first and the end is then sought from it. With L = 4, nominal 10, walls 8
// and 20 and points 9.2 and 13.5, the start is sought in 8 to 14 and becomes 9.2; the end is
// sought near 13.2 in 11.8 to 14.6 and becomes 13.5, giving 4.3 s.
std::pair<double, double> _snap_one(double nominal, double clip_length, const std::vector<double>& points,
                                    double lo, double hi) {
  const double L = clip_length;
  const double reach = L;
  const double shortest = L * (1 - TOLERANCE);
  const double longest = L * (1 + TOLERANCE);

  // Stopping at `hi - shortest` leaves room for the shortest allowed clip before the wall.
  const double start =
      silence::nearest(points, nominal, std::max(lo, nominal - reach), std::min(hi - shortest, nominal + reach))
          .value_or(nominal);
  const auto end_point = silence::nearest(points, start + L, start + shortest, std::min(hi, start + longest));
  // Without a fitting point the clip keeps its nominal length, cut off at the wall.
  const double end = end_point ? *end_point : std::min(start + L, hi);
  return {num::round3(start), num::round3(end - start)};
}

Plan _snap_all(const Plan& clips, double clip_length, const PointsMap& points) {
  Plan out = clips;

  // Group positions by path text, in the order in which each text first occurs. Clips
  // of one plan mostly share a few Source objects, so each object's text is made once.
  struct Group {
    std::string key;
    std::vector<std::size_t> positions;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> group_of_key;
  std::unordered_map<const Source*, std::size_t> group_of_source;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Source* source = &clips[i].source();
    auto known = group_of_source.find(source);
    if (known == group_of_source.end()) {
      std::string key = source->key();
      // `groups.size()` is the number the new group is about to take, so it must be read before
      // the push.
      auto [it, added] = group_of_key.try_emplace(key, groups.size());
      if (added) groups.push_back({std::move(key), {}});
      known = group_of_source.emplace(source, it->second).first;
    }
    groups[known->second].positions.push_back(i);
  }

  for (Group& group : groups) {
    const auto entry = points.find(group.key);
    if (entry == points.end() || entry->second.empty()) continue;
    const std::vector<double>& pts = entry->second;

    std::vector<std::size_t>& order = group.positions;  // list order, then timeline order
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clips[a].start() < clips[b].start(); });
    double floor = 0.0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const Clip& clip = clips[order[k]];
      // Using the next clip's unsnapped start keeps this clip's end, and so the next floor, from
      // passing that start.
      const double ceiling = k + 1 < order.size() ? clips[order[k + 1]].start() : clip.source().duration();
      const auto [start, duration] = _snap_one(clip.start(), clip_length, pts, floor, ceiling);
      out[order[k]] = clip.with(start, duration);
      floor = start + duration;
    }
  }
  return out;
}

}  // namespace tavrin::plan
