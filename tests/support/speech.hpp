#pragma once
// Spoken footage for the pause tests: three sentences spoken by espeak-ng, each followed
// by one second of silence, muxed with a test picture (320x180, 25 fps) and cached
// among the media fixtures.

#include <filesystem>
#include <optional>
#include <vector>

#include "media/pauses.hpp"

namespace tavrin::fixtures {

struct Speech {
  std::filesystem::path file;
  std::vector<silence::Pause> gaps;  // where the inserted silences lie, in seconds
};

// The spoken file; absent when espeak-ng is not installed.
std::optional<Speech> speech();

}  // namespace tavrin::fixtures
