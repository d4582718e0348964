// Where this build keeps the media the benchmarks make, as the build folder's own
// header (bench_places.hpp) names it.

#include <filesystem>

#include "bench_places.hpp"
#include "support/long_media.hpp"

namespace tavrin::bench {

std::filesystem::path media_folder() { return TAVRIN_BENCH_MEDIA; }

}  // namespace tavrin::bench
