#pragma once
// Footage whose shots are known, for the shot check: where it is black, where one picture
// is frozen, and where its hard cuts are, to the frame.

#include <filesystem>
#include <vector>

#include "shots/look.hpp"

namespace tavrin::fixtures {

// 40 s at 320×180, 25 fps, no sound: a moving picture for 8 s, black for 4 s, another
// moving picture for 8 s, one frozen picture for 6 s, then seven 2 s shots that alternate
// between a picture and its negative (a hard cut every 2 s).
std::filesystem::path mixed_shots();

// What mixed_shots() shows inside [from, to]: black, frozen (the black stretch too) and
// the cuts (the time of each new shot's first picture).
struct ShotTruth {
  std::vector<shots::Span> black, frozen;
  std::vector<double> cuts;
};
ShotTruth mixed_truth(double from, double to);

// 40 s of one moving picture at 320×180, 25 fps, with a tone: every moment usable.
std::filesystem::path clean_shots();

// 20 s of one still picture at 320×180, 25 fps, with a tone: no moment usable.
std::filesystem::path still_shots();

}  // namespace tavrin::fixtures
