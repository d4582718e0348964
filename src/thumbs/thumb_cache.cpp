/*
 * Serves stills from two maps under the same kind of key: data_ holds PNG bytes and is shared
 * between threads under the lock, images_ holds photo names and has none. A request for bytes
 * copies the shape and looks up its keys under the lock, grabs what is missing without it, then
 * locks again to store and collect. A request for a photo goes through that path on a miss and
 * keeps what the maker returns.
 */
#include "thumbs/thumb_cache.hpp"

#include <cmath>
#include <utility>

#include "base/pathtext.hpp"

namespace tavrin::thumbs {

namespace {

// Rounding half the height and doubling it makes the result even: 240 gives 67.5, a tie that goes
// to 68, so 136.
int default_height(int width) { return 2 * static_cast<int>(std::nearbyint(width * THUMB_RATIO / 2.0)); }

}  // namespace

ThumbCache::ThumbCache(int width, std::optional<int> height, FitMode fit, PhotoRelease release)
    : shape_{width, height && *height != 0 ? *height : default_height(width), fit}, release_(std::move(release)) {}

ThumbCache::~ThumbCache() { release_images(); }

void ThumbCache::release_images() {
  // Emptying the member first means a second call, such as the destructor's after an explicit
  // release, finds nothing and releases no photo twice.
  std::map<ThumbKey, Photo> made;
  made.swap(images_);
  if (!release_) return;
  for (const auto& [key, photo] : made) {
    try {
      release_(photo);
    } catch (...) {
      // A photo that cannot be released is left to the toolkit, which frees it at exit.
    }
  }
}

int ThumbCache::width() const {
  std::lock_guard lock(mutex_);
  return shape_.width;
}

int ThumbCache::height() const {
  std::lock_guard lock(mutex_);
  return shape_.height;
}

FitMode ThumbCache::fit() const {
  std::lock_guard lock(mutex_);
  return shape_.fit;
}

// A grab already under way keeps its own copy of the old shape, so its bytes are still filed under
// the old key.
bool ThumbCache::reshape(int width, int height, FitMode fit) {
  const Shape wanted{width, height, fit};
  std::lock_guard lock(mutex_);
  if (shape_ == wanted) return false;
  shape_ = wanted;
  return true;
}

// For example 1.2 and 1.3 become 4.8 and 5.2 quarters, both round to 5, and share the bucket 1.25.
ThumbKey ThumbCache::make_key(const std::filesystem::path& path, double timestamp, const Shape& shape) {
  // Times four is exact; + 0.0 turns a bucket of -0 into 0, the same bucket.
  const double bucket = std::nearbyint(timestamp * 4.0) / 4.0 + 0.0;
  return {path_text(path), bucket, shape.width, shape.height, shape.fit};
}

ThumbKey ThumbCache::key(const std::filesystem::path& path, double timestamp) const {
  Shape shape;
  {
    std::lock_guard lock(mutex_);
    shape = shape_;
  }
  return make_key(path, timestamp, shape);
}

std::optional<std::string> ThumbCache::png(const std::filesystem::path& path, double timestamp,
                                           const std::optional<std::string>& ffmpeg, const Seeking& seeking) {
  // One time in gives exactly one element out, so front always exists.
  return pngs(path, {timestamp}, ffmpeg, seeking).front();
}

std::vector<std::optional<std::string>> ThumbCache::pngs(const std::filesystem::path& path,
                                                         const std::vector<double>& timestamps,
                                                         const std::optional<std::string>& ffmpeg,
                                                         const Seeking& seeking) {
  std::vector<std::optional<std::string>> stills(timestamps.size());
  Shape shape;
  std::vector<ThumbKey> keys(timestamps.size());
  std::map<ThumbKey, std::size_t> missing;  // each key not stored, and the first time of it
  {
    std::lock_guard lock(mutex_);
    shape = shape_;
    for (std::size_t i = 0; i < timestamps.size(); ++i) {
      // A NaN in a key would break the ordering the maps depend on; the still stays absent.
      if (!std::isfinite(timestamps[i])) continue;
      keys[i] = make_key(path, timestamps[i], shape);
      if (const auto it = data_.find(keys[i]); it != data_.end()) {
        stills[i] = it->second;
      } else {
        // A later time with the same key does not replace the first: of 1.2 and 1.3 only 1.2 is
        // grabbed, and both receive its bytes.
        missing.try_emplace(keys[i], i);
      }
    }
  }
  if (missing.empty()) return stills;
  std::vector<double> times;
  // Times go out in key order, not request order; the storing loop below walks the same map, which
  // pairs each result with its key.
  for (const auto& [key, i] : missing) times.push_back(timestamps[i]);
  std::vector<std::optional<std::string>> grabbed = grab_pngs(path, times, shape.width, shape.height, shape.fit, ffmpeg, seeking);
  std::lock_guard lock(mutex_);
  std::size_t k = 0;
  for (const auto& [key, first] : missing) {
    if (std::optional<std::string>& bytes = grabbed[k++]) {
      // Another request for this key may have stored its still meanwhile; either will do.
      data_.try_emplace(key, std::move(*bytes));
    }
  }
  // Reading from data_ instead of the grabbed list also serves times that shared a key, and stills
  // another request stored while this one came back empty.
  for (std::size_t i = 0; i < timestamps.size(); ++i) {
    if (stills[i] || !std::isfinite(timestamps[i])) continue;
    if (const auto it = data_.find(keys[i]); it != data_.end()) stills[i] = it->second;
  }
  return stills;
}

std::optional<Photo> ThumbCache::image(const PhotoMaker& make, const std::filesystem::path& path, double timestamp,
                                       const Seeking& seeking) {
  if (!std::isfinite(timestamp)) return std::nullopt;
  // The shape changes only on this thread, so png below files its bytes under this key.
  ThumbKey k = key(path, timestamp);
  if (const auto it = images_.find(k); it != images_.end()) return it->second;
  const std::optional<std::string> bytes = png(path, timestamp, std::nullopt, seeking);
  if (!bytes) return std::nullopt;
  Photo photo = make(*bytes);
  // Until it is in the map, nothing else would release the new photo, so a failed insertion
  // releases it here before the exception passes on.
  try {
    images_.emplace(std::move(k), photo);
  } catch (...) {
    if (release_) release_(photo);
    throw;
  }
  return photo;
}

}  // namespace tavrin::thumbs
