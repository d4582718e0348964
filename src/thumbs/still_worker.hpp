#pragma once
// The work of one still worker: it takes batches of stills from the queue, grabs each
// batch into the cache with one ffmpeg run, and tells of every still that came, until
// the queue has no more for it. The window starts as many at once as the queue asks
// for (StillQueue::want_workers), each on a thread of its own.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>

#include "thumbs/still_queue.hpp"
#include "thumbs/thumb_cache.hpp"

namespace tavrin::thumbs {

// A still that came and is in the cache: card `card` of the grid filled as
// `generation`, the frame of `path` at `at` seconds.
using StillCame =
    std::function<void(long long generation, std::size_t card, const std::filesystem::path& path, double at)>;

// Looks for FFmpeg once, then takes batches from `stills` until it gives none (the
// worker has then ended). A batch of a grid refilled since (`current` is no longer its
// generation) is dropped, and so is every batch when FFmpeg is not found; the others
// are grabbed into `cache`, and `came` is called for each still that came. Never fails:
// a batch that fails (out of memory or the like) leaves its cards with their
// placeholders. Any thread; blocks while ffmpeg runs.
void run_still_worker(StillQueue& stills, ThumbCache& cache, const std::atomic<long long>& current,
                      const StillCame& came);

}  // namespace tavrin::thumbs
