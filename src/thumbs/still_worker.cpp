#include "thumbs/still_worker.hpp"

#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/locate.hpp"

namespace tavrin::thumbs {

void run_still_worker(StillQueue& stills, ThumbCache& cache, const std::atomic<long long>& current,
                      const StillCame& came) {
  // FFmpeg is looked for once per worker; without it no still can come.
  std::optional<std::string> ffmpeg;
  try {
    ffmpeg = find_binaries().first;
  } catch (...) {
  }
  for (std::vector<StillJob> batch; !(batch = stills.take()).empty();) {
    // One file and one grid filling per batch.
    const StillJob& first = batch.front();
    if (current.load() != first.generation || !ffmpeg) continue;  // the grid was refilled since
    try {
      std::vector<double> times;
      for (const StillJob& job : batch) times.push_back(job.at);
      const std::vector<std::optional<std::string>> stills_of = cache.pngs(first.path, times, ffmpeg, first.seeking);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (stills_of[i]) came(first.generation, batch[i].card, first.path, batch[i].at);
      }
    } catch (...) {
      // Out of memory or the like: these cards keep their placeholders.
    }
  }
}

}  // namespace tavrin::thumbs
