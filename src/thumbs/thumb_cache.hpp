#pragma once
// The stills of the Shots grid, cached for the life of the window: the PNG bytes of
// every still grabbed (filled by still workers) and the photo image made from each
// still that was shown (window thread only).
//
// A still is cached under (path text, time bucket, width, height, fit), the bucket
// being the requested time to the nearest quarter second (ties to even), so requests
// within one quarter second share one ffmpeg run; the first successful request of a
// bucket decides its picture. Nothing is evicted: entries of an earlier shape or fit
// stay idle until that shape and fit come back.
//
// Threads: png may be called from several threads at once; reshape, image and the
// destructor are called on the window thread. One lock guards the byte map and the
// shape; a request reads the shape once, under the lock, and uses that shape both for
// its key and for its ffmpeg run. The lock is not held while ffmpeg runs, so stills
// are grabbed in parallel and the window thread never waits for a worker's run; two
// requests for one key may both run ffmpeg, and either result is kept. The image map
// belongs to the window thread and has no lock.
//
// The engine never sees the toolkit: image is given the window's photo maker (PNG
// bytes in, the toolkit's name of a new photo image out), and the cache releases every
// image it made through the window's release function when it goes.

#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/output_shape.hpp"
#include "thumbs/still.hpp"

namespace tavrin::thumbs {

// A cache key, compared field by field.
struct ThumbKey {
  std::string path;    // the source path as text
  double bucket = 0.0;  // nearest(time x 4) / 4: the nearest quarter second
  int width = 0;
  int height = 0;
  FitMode fit = FitMode::crop;

  friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
  friend auto operator<=>(const ThumbKey&, const ThumbKey&) = default;
};

// A photo image of the window's toolkit, by its name.
using Photo = std::string;
// Makes a photo image from PNG bytes; may fail (with any exception).
using PhotoMaker = std::function<Photo(std::string_view png)>;
// Releases a photo image the cache made.
using PhotoRelease = std::function<void(const Photo&)>;

class ThumbCache {
 public:
  // Stills of width x height framed by `fit`. Without a height (or with 0) the height
  // is the even number nearest to width x THUMB_RATIO: 160 gives 90, 150 gives 84,
  // 240 gives 136. `release` is called for every photo image the cache made when the
  // cache goes (the window destroys the cache before its toolkit).
  explicit ThumbCache(int width = THUMB_WIDTH, std::optional<int> height = std::nullopt, FitMode fit = FitMode::crop,
                      PhotoRelease release = {});
  ~ThumbCache();
  ThumbCache(const ThumbCache&) = delete;
  ThumbCache& operator=(const ThumbCache&) = delete;

  int width() const;
  int height() const;
  FitMode fit() const;

  // Adopts the new shape and fit; true if any of the three changed. Neither map is
  // cleared.
  bool reshape(int width, int height, FitMode fit);

  // (path text, nearest quarter second, width, height, fit) with the shape as it is now.
  ThumbKey key(const std::filesystem::path& path, double timestamp) const;

  // The PNG bytes of the still for this path and time in the current shape: from the
  // byte map, or else grabbed with grab_png at the exact requested time (not the
  // bucket) and stored. Absent, with nothing stored, when no still came (so a later
  // request tries again) or when the time is not a finite number. `ffmpeg`: the program
  // to grab with (absent: looked up); `seeking`: how the file seeks (grab_png). Any thread.
  std::optional<std::string> png(const std::filesystem::path& path, double timestamp,
                                 const std::optional<std::string>& ffmpeg = std::nullopt,
                                 const Seeking& seeking = {});

  // png for several times of one file: element i is png(path, timestamps[i], ffmpeg),
  // and the stills not stored yet are grabbed together by one grab_pngs run (times
  // that share a key are grabbed once). Any thread.
  std::vector<std::optional<std::string>> pngs(const std::filesystem::path& path,
                                               const std::vector<double>& timestamps,
                                               const std::optional<std::string>& ffmpeg = std::nullopt,
                                               const Seeking& seeking = {});

  // The photo image of the still for this path and time in the current shape: the one
  // made before for this key, or else one made by `make` from the bytes of png (which
  // runs ffmpeg on this thread if they are not stored yet) and kept. Absent when png
  // gives nothing. When `make` fails, its exception passes and nothing is kept. Window
  // thread only.
  std::optional<Photo> image(const PhotoMaker& make, const std::filesystem::path& path, double timestamp,
                             const Seeking& seeking = {});

  // Releases every photo image made so far and forgets them (the bytes stay), so that a
  // cache still held by a worker after its window has gone releases nothing later, from
  // that worker's thread. Window thread only.
  void release_images();

 private:
  struct Shape {
    int width = 0;
    int height = 0;
    FitMode fit = FitMode::crop;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  static ThumbKey make_key(const std::filesystem::path& path, double timestamp, const Shape& shape);

  mutable std::mutex mutex_;  // guards shape_ and data_
  Shape shape_;
  std::map<ThumbKey, std::string> data_;
  std::map<ThumbKey, Photo> images_;  // window thread only
  PhotoRelease release_;
};

}  // namespace tavrin::thumbs
