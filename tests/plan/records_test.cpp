/*
 * Checks the plain records that planning passes around: the values derived from their fields,
 * equality by content, and the error type that carries a refusal.
 */
#include <gtest/gtest.h>

#include "plan/clip.hpp"
#include "plan/support.hpp"

namespace tavrin {
namespace {

using testing::src;

TEST(Records, DerivedValues) {
  const Source portrait("/footage/clip.final.mov", 12.0, 1080, 1920, 29.97, false);
  EXPECT_EQ(portrait.name(), "clip.final.mov");
  EXPECT_EQ(portrait.size(), (std::pair<int, int>{1080, 1920}));
  EXPECT_EQ(portrait.key(), "/footage/clip.final.mov");
  // The end is just start plus duration, 12.5 + 4; it is not held to the source's 12 s.
  EXPECT_EQ(Clip(portrait, 12.5, 4).end(), 16.5);
}

// Each entry differs from the reference in one field, so a field dropped from the comparison makes
// its entry fail.
TEST(Records, ValuesCompareFieldByField) {
  const Source a = src("/f/a.mp4", 20);
  EXPECT_EQ(Clip(a, 1.5, 4), Clip(src("/f/a.mp4", 20), 1.5, 4));
  const Clip changed[] = {
      Clip(src("/f/b.mp4", 20), 1.5, 4), Clip(src("/f/a.mp4", 21), 1.5, 4),
      Clip(Source("/f/a.mp4", 20, 1280, 1080, 30.0, true), 1.5, 4),
      Clip(Source("/f/a.mp4", 20, 1920, 1080, 25.0, true), 1.5, 4),
      Clip(Source("/f/a.mp4", 20, 1920, 1080, 30.0, false), 1.5, 4),
      Clip(a, 1.6, 4), Clip(a, 1.5, 4.5),
      // The path compares by its text, which identifies the footage.
      Clip(src("/f//a.mp4", 20), 1.5, 4),
  };
  for (const Clip& c : changed) EXPECT_NE(Clip(a, 1.5, 4), c) << c.source().key();
}

TEST(Records, ImpossiblePlanCarriesItsMessageUnchanged) {
  const std::string message = "first paragraph.\n\nsecond paragraph.";
  try {
    // Paragraph breaks must survive, because planner messages use them to separate advice.
    throw ImpossiblePlan(message);
  } catch (const std::invalid_argument& e) {  // a kind of the general invalid-value error
    EXPECT_EQ(e.what(), message);
  }
}

}  // namespace
}  // namespace tavrin
