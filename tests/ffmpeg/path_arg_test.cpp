#include "ffmpeg/path_arg.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(FFmpegPathArg, APathAlwaysReadsAsAFile) {
  struct Case {
    const char* path;
    const char* arg;
  };
  const Case cases[] = {
      {"clip.mp4", "clip.mp4"},                      // as it is
      {"Beach Day/clip 1.mp4", "Beach Day/clip 1.mp4"},
      {"/home/me/-x.mp4", "/home/me/-x.mp4"},        // absolute: never an option or protocol
      {"/media/take:2.mp4", "/media/take:2.mp4"},
      {"-x.mp4", "./-x.mp4"},                        // would read as an option
      {"-", "./-"},                                  // would read as standard input
      {"take:2.mp4", "./take:2.mp4"},                // would read as protocol "take"
      {"pipe:0", "./pipe:0"},
      {"concat:a.mp4|b.mp4", "./concat:a.mp4|b.mp4"},
      {"dir/a:b.mp4", "./dir/a:b.mp4"},
      {"subfile,,start,0,end,0,,:x.mp4", "./subfile,,start,0,end,0,,:x.mp4"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ffmpeg_path_arg(c.path), c.arg) << c.path;
}

}  // namespace
}  // namespace tavrin
