#pragma once
// The montage's frame grid: the frame size and rate one render of a plan has, and how
// many of its frames (or sound samples) each clip fills. The encode builds its graph
// from these, and a timeline exported for an editor is laid out on the very same grid,
// so the two agree frame for frame.

#include <span>
#include <vector>

#include "plan/clip.hpp"
#include "render/settings.hpp"

namespace tavrin {

// The frame size and rate of the montage a render of a plan writes.
struct FrameGrid {
  int width = 0;     // even
  int height = 0;    // even
  double fps = 0.0;  // frames per second, as the encode's rate filter is given it
};

// The grid `settings` give the plan `clips`: the size and rate they name, and where they
// name none, those voted over the files the plan uses (target_size, target_fps over
// _plan_sources); the size made even.
FrameGrid frame_grid(std::span<const Clip> clips, const Settings& settings);

// How many slots of a grid of `rate` per second each clip fills when the clips follow
// one another from 0: clip i's slots are those from round(T(i) * rate) up to
// round(T(i+1) * rate), T(i) being the sum of the durations before it, so no clip is
// ever more than half a slot off its planned place, however many there are.
std::vector<long long> grid_counts(std::span<const Clip> clips, double rate);

}  // namespace tavrin
