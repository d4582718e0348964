// One rule for "the same file" wherever paths are compared.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/samepath.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const char8_t* text) { return fs::path(std::u8string(text)); }

TEST(SamePath, TextIsComparedAsThePlatformComparesPaths) {
  struct Case {
    const char8_t* a;
    const char8_t* b;
    bool windows;  // the same on Windows (letter case aside, beyond ASCII too)
    bool posix;    // the same elsewhere (exactly)
  };
  const Case cases[] = {
      {u8"/clips/a.mp4", u8"/clips/a.mp4", true, true},
      {u8"/clips/A.MP4", u8"/clips/a.mp4", true, false},
      {u8"/clips/Été.mov", u8"/clips/éTÉ.MOV", true, false},
      {u8"/clips/Ωμέγα.mkv", u8"/clips/ΩΜΈΓΑ.mkv", true, false},
      {u8"/clips/a.mp4", u8"/clips/a.mp4 ", false, false},
      {u8"/clips/a.mp4", u8"/clips/b.mp4", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.a));
#ifdef _WIN32
    EXPECT_EQ(same_path_text(utf8_path(c.a), utf8_path(c.b)), c.windows);
#else
    EXPECT_EQ(same_path_text(utf8_path(c.a), utf8_path(c.b)), c.posix);
#endif
  }
}

}  // namespace
}  // namespace tavrin
