#include "thumbs/thumb_cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/numtext.hpp"
#include "support/media.hpp"
#include "thumbs/fake_ffmpeg.hpp"

namespace tavrin::thumbs {
namespace {

namespace fs = std::filesystem;
using fixtures::FakeFFmpeg;
using testing::ElementsAre;
using testing::HasSubstr;

// Twelve seconds long, so a request at 60.0 lies past the end and yields no still.
fs::path footage() { return fixtures::media({.seconds = 12}); }

// A photo maker that names its photos "photo1", "photo2", ... and keeps what it got.
struct Maker {
  std::vector<std::string> got;
  PhotoMaker fn() {
    // The function holds a pointer to this Maker, which must outlive it. The bytes are stored
    // before the name is built, so the first photo is "photo1" and the count in the name equals
    // the number of successful calls.
    return [this](std::string_view png) {
      got.emplace_back(png);
      return "photo" + std::to_string(got.size());
    };
  }
};

// The value of `option` in the argument lines an echoing fake wrote as its still.
std::string option_of(const std::string& still, const std::string& option) {
  // The newline makes the whole line match: in "-ss\n3.000\n" the value starts after "-ss\n" and
  // ends before the next newline, giving "3.000". An option that is absent gives an empty string.
  const std::string marker = option + "\n";
  const std::size_t at = still.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t from = at + marker.size();
  return still.substr(from, still.find('\n', from) - from);
}

TEST(ThumbCache, MadeWithoutAHeightIsNineSixteenthsOfTheWidthMadeEven) {
  // Width 240 gives exactly 135, which becomes 136 here, while box_for takes 135 down to 134.
  // Width 150 gives 84.375 and so 84; width 2 gives 1.125 but the height stays at 2.
  const std::pair<int, int> cases[] = {{160, 90}, {150, 84}, {200, 112}, {240, 136}, {320, 180}, {2, 2}};
  for (const auto& [width, height] : cases) {
    EXPECT_EQ(ThumbCache(width).height(), height) << width;
    EXPECT_EQ(ThumbCache(width, 0).height(), height) << width;
  }
  const ThumbCache plain;
  EXPECT_EQ(plain.width(), THUMB_WIDTH);
  EXPECT_EQ(plain.height(), 84);
  EXPECT_EQ(plain.fit(), FitMode::crop);
  EXPECT_EQ(ThumbCache(160, 100, FitMode::pad).height(), 100);
  EXPECT_EQ(ThumbCache(160, 100, FitMode::pad).fit(), FitMode::pad);
}

TEST(ThumbCache, ReshapeTellsWhetherAnythingChanged) {
  ThumbCache cache(160);
  const auto [w, h] = box_for(1920, 1080, 160);  // a fresh cache 160 wide already has this box
  EXPECT_FALSE(cache.reshape(w, h, FitMode::crop));
  EXPECT_TRUE(cache.reshape(w, h, FitMode::pad));
  EXPECT_FALSE(cache.reshape(w, h, FitMode::pad));
  EXPECT_TRUE(cache.reshape(90, 160, FitMode::pad));
  // First the height alone changes, then the width alone, so a comparison that left out either one
  // would fail here.
  EXPECT_TRUE(cache.reshape(90, 162, FitMode::pad));
  EXPECT_TRUE(cache.reshape(92, 162, FitMode::pad));
  EXPECT_EQ(cache.width(), 92);
  EXPECT_EQ(cache.height(), 162);
  EXPECT_EQ(cache.fit(), FitMode::pad);
}

TEST(ThumbCache, KeyIsPathNearestQuarterSecondAndShape) {
  // Ties go to the even count of quarters: 10.125 is 40.5 quarters and goes to 40 (10.0), 10.375
  // is 41.5 and goes to 42 (10.5). Off a tie the nearest wins: 2.62 is 10.48 quarters, so 2.5, and
  // 2.63 is 10.52, so 2.75.
  const std::pair<double, double> buckets[] = {
      {10.1, 10.0},  {10.125, 10.0}, {10.375, 10.5}, {2.62, 2.5}, {2.63, 2.75},
      {0.125, 0.0},  {0.375, 0.5},   {-0.1, 0.0},    {0.0, 0.0},
  };
  ThumbCache cache(160);
  for (const auto& [time, bucket] : buckets) {
    const ThumbKey key = cache.key("dir/a.mp4", time);
    EXPECT_EQ(key, (ThumbKey{"dir/a.mp4", bucket, 160, 90, FitMode::crop})) << time;
    // Rounding -0.1 can leave a negative zero, which compares equal to 0.0 and would pass the
    // check above, so the sign is tested by itself.
    EXPECT_FALSE(std::signbit(key.bucket)) << time;
  }
  cache.reshape(90, 160, FitMode::pad);
  EXPECT_EQ(cache.key("dir/a.mp4", 10.1), (ThumbKey{"dir/a.mp4", 10.0, 90, 160, FitMode::pad}));
  EXPECT_NE(cache.key("dir/a.mp4", 10.1), cache.key("dir/b.mp4", 10.1));
}

TEST(ThumbCache, OneRunPerQuarterSecondAndShape) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const fs::path file = footage();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::counting();
  ThumbCache cache(160);

  const auto first = cache.png(file, 10.05);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(ffmpeg.runs().size(), 1u);
  EXPECT_THAT(ffmpeg.runs()[0], HasSubstr("-ss 10.050 "));  // the exact time, not the bucket
  EXPECT_EQ(cache.png(file, 10.1), first) << "same bucket: the first still, no run";
  EXPECT_EQ(ffmpeg.runs().size(), 1u);

  ASSERT_TRUE(cache.reshape(90, 160, FitMode::pad));
  const auto portrait = cache.png(file, 10.1);
  ASSERT_TRUE(portrait.has_value());
  EXPECT_NE(portrait, first);
  EXPECT_EQ(ffmpeg.runs().size(), 2u);
  EXPECT_THAT(ffmpeg.runs()[1], HasSubstr("color=0xEDE6FF"));

  // A reshape must not drop the stills of other shapes: going back finds the first one again
  // without a run.
  ASSERT_TRUE(cache.reshape(160, 90, FitMode::crop));
  EXPECT_EQ(cache.png(file, 10.0), first) << "back to the first shape: from the cache";
  ASSERT_TRUE(cache.reshape(90, 160, FitMode::pad));
  EXPECT_EQ(cache.png(file, 10.05), portrait);
  EXPECT_EQ(ffmpeg.runs().size(), 2u);

  // 10.2 is 40.8 quarters and goes to 41 (10.25), while 10.05 and 10.1 both go to 40 (10.0).
  EXPECT_TRUE(cache.png(file, 10.2).has_value()) << "the next bucket";
  EXPECT_EQ(ffmpeg.runs().size(), 3u);
}

// Several times of one file: what is stored comes from the cache, the rest from one run
// that grabs each bucket once, and each is then what png gives.
TEST(ThumbCache, SeveralStillsOfAFileInOneRun) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const fs::path file = footage();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::counting();
  ThumbCache cache(160);
  const auto stored = cache.png(file, 4.0);
  ASSERT_EQ(ffmpeg.runs().size(), 1u);
  // 4.1 falls in the stored bucket 4.0 and 1.05 in that of 1.0, so the one run grabs only 1.0, 7.0
  // and 60.0. Results keep the order and number of the times asked for, with an empty place where
  // no still came.
  const auto stills = cache.pngs(file, {1.0, 4.1, 7.0, 60.0, 1.05, std::nan("")});
  ASSERT_EQ(ffmpeg.runs().size(), 2u);
  const std::string run = ffmpeg.runs()[1];
  EXPECT_THAT(run, HasSubstr("-ss 1.000 "));
  EXPECT_THAT(run, HasSubstr("-ss 7.000 "));
  EXPECT_THAT(run, HasSubstr("-ss 60.000 "));
  EXPECT_THAT(run, testing::Not(HasSubstr("-ss 4.")));
  EXPECT_THAT(run, testing::Not(HasSubstr("-ss 1.050")));  // the bucket of 1.0
  ASSERT_EQ(stills.size(), 6u);
  EXPECT_EQ(stills[1], stored);
  EXPECT_TRUE(stills[0].has_value());
  EXPECT_EQ(stills[4], stills[0]);
  EXPECT_EQ(stills[3], std::nullopt);
  EXPECT_EQ(stills[5], std::nullopt);
  // The stills of a joint run are stored under their own keys, so single requests afterwards start
  // nothing.
  EXPECT_EQ(cache.png(file, 7.0), stills[2]);
  EXPECT_EQ(cache.png(file, 1.0), stills[0]);
  EXPECT_EQ(ffmpeg.runs().size(), 2u);
}

TEST(ThumbCache, NoStillIsNotCachedSoTheNextRequestTriesAgain) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const fs::path file = footage();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::counting();
  ThumbCache cache(160);
  Maker maker;
  EXPECT_EQ(cache.png(file, 60.0), std::nullopt);  // past the end
  EXPECT_EQ(cache.png(file, 60.0), std::nullopt);
  EXPECT_EQ(cache.image(maker.fn(), file, 60.05), std::nullopt);
  // Two calls of png and one of image, each with its own run, although 60.05 shares the bucket of
  // 60.0.
  EXPECT_EQ(ffmpeg.runs().size(), 3u);
  EXPECT_TRUE(maker.got.empty());
  EXPECT_EQ(cache.png(file, std::nan("")), std::nullopt);
  EXPECT_EQ(cache.image(maker.fn(), file, std::nan("")), std::nullopt);
  // A time that is not a number starts no run at all.
  EXPECT_EQ(ffmpeg.runs().size(), 3u);
  // Still there: the same bucket later.
  EXPECT_TRUE(cache.png(file, 5.0).has_value());
  EXPECT_EQ(ffmpeg.runs().size(), 4u);
}

TEST(ThumbCache, ImageIsMadeOncePerKeyFromTheCachedBytesAndReleasedWithTheCache) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::echoing();
  // Declared outside the block because the cache's destructor still calls the callback that writes
  // to it.
  std::vector<Photo> released;
  Maker maker;
  {
    ThumbCache cache(160, std::nullopt, FitMode::crop, [&](const Photo& p) { released.push_back(p); });
    const auto bytes = cache.png("a.mp4", 3.0);
    ASSERT_TRUE(bytes.has_value());
    // 3.1 is 12.4 quarters and 2.9 is 11.6; both go to 12, the key of 3.0.
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 3.1), "photo1");
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 2.9), "photo1") << "same key: the same photo";
    EXPECT_THAT(maker.got, ElementsAre(*bytes));
    EXPECT_EQ(ffmpeg.runs().size(), 1u);

    cache.reshape(90, 160, FitMode::pad);
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 3.0), "photo2");
    EXPECT_EQ(option_of(maker.got.back(), "-vf"), geometry_filter(90, 160, FitMode::pad, FILL));
    cache.reshape(160, 90, FitMode::crop);
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 3.0), "photo1");
    EXPECT_EQ(maker.got.size(), 2u);
    EXPECT_EQ(ffmpeg.runs().size(), 2u);

    // A maker that fails: its failure passes, nothing is kept, the next call tries again.
    EXPECT_THROW(cache.image([](std::string_view) -> Photo { throw std::runtime_error("bad image"); }, "b.mp4", 1.0),
                 std::runtime_error);
    // The failing maker was a separate function, so this Maker has counted two photos and names
    // the next "photo3".
    EXPECT_EQ(cache.image(maker.fn(), "b.mp4", 1.0), "photo3");
    EXPECT_TRUE(released.empty()) << "a living cache releases nothing";
  }
  // Sorted because the test does not depend on the order in which the destructor releases the
  // photos.
  std::sort(released.begin(), released.end());
  EXPECT_THAT(released, ElementsAre("photo1", "photo2", "photo3"));
}

TEST(ThumbCache, ReleasedImagesAreMadeAgainFromTheKeptBytes) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::echoing();
  std::vector<Photo> released;
  Maker maker;
  {
    ThumbCache cache(160, std::nullopt, FitMode::crop, [&](const Photo& p) { released.push_back(p); });
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 3.0), "photo1");
    cache.release_images();
    EXPECT_THAT(released, ElementsAre("photo1"));
    EXPECT_EQ(cache.image(maker.fn(), "a.mp4", 3.0), "photo2") << "a new photo, from the bytes kept";
    EXPECT_EQ(ffmpeg.runs().size(), 1u);
  }
  EXPECT_THAT(released, ElementsAre("photo1", "photo2")) << "each photo released exactly once";
}

// Still workers call png while the window thread reshapes; every still must be filed
// under the shape it was grabbed in. Run this under ThreadSanitizer too.
TEST(ThumbCache, WorkersAndReshapesAtOnce) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const FakeFFmpeg ffmpeg = FakeFFmpeg::echoing();  // the still is the argument list
  struct Shape {
    int width, height;
    FitMode fit;
  };
  const Shape shapes[] = {{160, 90, FitMode::crop}, {90, 160, FitMode::pad}, {160, 160, FitMode::crop}};
  const fs::path files[] = {"a.mp4", "b.mp4"};
  ThumbCache cache(160);

  constexpr int WORKERS = 4, REQUESTS = 24;
  std::atomic<int> done{0};
  std::atomic<int> stills{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < WORKERS; ++w) {
    // The worker number is copied because the loop changes it; everything else is shared by
    // reference, so the threads must be joined before these locals go.
    workers.emplace_back([&, w] {
      for (int i = 0; i < REQUESTS; ++i) {
        // Each time lies 0.05 above a quarter and goes back down to it: worker 1 at i = 10 gets 17
        // % 16 = 1, so 0.30 in bucket 0.25. As a bucket has just one exact time, the check of
        // "-ss" holds even for a still another worker grabbed.
        const double time = 0.25 * ((w * 7 + i) % 16) + 0.05;
        if (const auto still = cache.png(files[(w + i) % 2], time)) {
          EXPECT_EQ(option_of(*still, "-ss"), num::fixed(time, 3));  // one time per bucket here
          ++stills;
        }
      }
      // The loop below ends only when all workers have counted themselves here, so a worker must
      // not return early.
      ++done;
    });
  }
  // The window thread: reshape, make keys and read the shape while the workers run.
  for (int round = 0; done.load() < WORKERS; ++round) {
    const Shape& s = shapes[round % 3];
    cache.reshape(s.width, s.height, s.fit);
    const ThumbKey key = cache.key(files[round % 2], 1.0);
    // Only this thread reshapes, so a key made right after must carry the width just set.
    EXPECT_EQ(key.width, s.width);
    (void)cache.height();
    std::this_thread::yield();
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(stills.load(), WORKERS * REQUESTS);

  // Whatever ended up stored is the still of the shape of its key.
  for (const Shape& s : shapes) {
    cache.reshape(s.width, s.height, s.fit);
    for (int q = 0; q < 16; ++q) {
      for (const fs::path& file : files) {
        const auto still = cache.png(file, 0.25 * q + 0.05);
        ASSERT_TRUE(still.has_value());
        // A still grabbed in one shape but filed under another would show the wrong filter here.
        // The workers pair even quarters with a.mp4 and odd ones with b.mp4, so the other pairs
        // are grabbed only now.
        EXPECT_EQ(option_of(*still, "-vf"), geometry_filter(s.width, s.height, s.fit, FILL));
        EXPECT_EQ(option_of(*still, "-i"), file.string());
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::thumbs
