// FFmpeg's error text made readable.

#include <gtest/gtest.h>

#include <string>

#include "ffmpeg/messages.hpp"

namespace tavrin {
namespace {

// Each case holds a whole text in and the whole text expected out, compared byte for byte, so a
// \r\n or a missing final newline counts too. A speaker is a bracketed name followed by " @ 0x"
// and hexadecimal digits at the start of a line: "[y @ 0xzz]" fails on its digits and "[at 0x12]"
// has no "@", so both stay.
TEST(FFmpegMessages, TheSpeakerIsDroppedAndKnownWordsExplained) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a demuxer's line", "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5629d52fe180] moov atom not found",
       "the file is incomplete or damaged (moov atom not found)"},
      {"every line, ends kept", "[h264 @ 0x1A2b] bad\r\n/a/b.mp4: Invalid data found when processing input\n",
       "bad\r\n/a/b.mp4: Invalid data found when processing input\n"},
      {"two speakers", "[aost#0:1/aac @ 0xdeadbeef] [aac @ 0x55] Too many bits", "Too many bits"},
      {"brackets that are no speaker", "[x] kept [at 0x12]\n[y @ 0xzz] kept", "[x] kept [at 0x12]\n[y @ 0xzz] kept"},
      {"a path in brackets", "/clips/[2024] trip.mp4: No such file or directory",
       "/clips/[2024] trip.mp4: No such file or directory"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readable_ffmpeg_text(c.in), c.out);
  }
}

}  // namespace
}  // namespace tavrin
