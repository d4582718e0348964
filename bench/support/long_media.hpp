#pragma once
// What several benchmarks share: the long test file, and FFmpeg commands run with
// nothing of ours around them, to compare our own runs against.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::bench {

// A 10-minute 1080p file (25 fps, a key frame every 10 s) with sound, made once and
// kept under the build folder.
const std::filesystem::path& long_file();

// The folder below the build folder where the benchmarks keep the media they make.
std::filesystem::path media_folder();

// Runs a command with nothing of ours around it: posix_spawn, standard output and
// error drained with poll(), waitpid. Returns how many bytes both gave.
std::size_t run_direct(const std::vector<std::string>& args);

// The median of the values.
double median(std::vector<double> values);

}  // namespace tavrin::bench
