#include "cut/session.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A render gets the output choice, and the shape and rate the plan line tells, taken over
// every listed file: a preset's size, or for "source" the shape most files have.
// The sound's levels come from the measures only with even loudness and a sound track;
// what is measured already is not measured again.
TEST(Session, SoundLevelsOnlyWithEvenLoudnessAndSound) {
  const auto talk = std::make_shared<const Source>("talk.mp4", 60.0, 1920, 1080, 25.0, true);
  const Plan clips{Clip(talk, 1.0, 2.0), Clip(talk, 5.0, 2.0)};
  loudness::Measures measures;
  measures.put(loudness::stretch_of(clips[0]), loudness::Measure{-20.0, -8.0});
  measures.put(loudness::stretch_of(clips[1]), loudness::Measure{-30.0, -6.0});
  struct Case {
    const char* what;
    bool mute, even;
    Levels levels;
  };
  const Case cases[] = {
      {"even", false, true, {.gain_db = {4.0, 12.0}, .limit = true}},
      {"as the files have it", false, false, {}},
      {"no sound track", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputChoice output;
    output.mute = c.mute;
    output.even_loudness = c.even;
    EXPECT_EQ(clips_to_measure(output, clips, measures), 0u);
    EXPECT_EQ(sound_levels(output, clips, measures), c.levels);
  }
  const Plan more{clips[0], Clip(talk, 9.0, 2.0), Clip(talk, 9.0, 2.0)};
  EXPECT_EQ(clips_to_measure(OutputChoice{}, more, measures), 1u);
  OutputChoice as_recorded;
  as_recorded.even_loudness = false;
  EXPECT_EQ(clips_to_measure(as_recorded, more, measures), 0u);
}

TEST(Session, RenderSettingsAreTheChoiceInTheShapeThePlanLineTells) {
  const std::vector<Source> sources{Source("a.mp4", 10.0, 1920, 1080, 25.0, true),
                                    Source("b.mp4", 10.0, 1920, 1080, 25.0, true),
                                    Source("c.mp4", 10.0, 640, 480, 30.0, true)};
  const OutputChoice chosen{"720p", FitMode::pad, "high", true, true, "ignored.mp4"};
  EXPECT_EQ(render_settings(chosen, sources, "/tmp/m.mp4"), (Settings{.output = "/tmp/m.mp4",
                                                                       .size = FrameSize{1280, 720},
                                                                       .fps = 25.0,
                                                                       .fit = FitMode::pad,
                                                                       .quality = "high",
                                                                       .speed = "medium",
                                                                       .mute = true}));
  const OutputChoice source{"source", FitMode::crop, "balanced", false, false, "/tmp/x.mp4"};
  const Settings voted = render_settings(Cut{sources, {}, {}, source, {}});
  EXPECT_EQ(voted.output, "/tmp/x.mp4");
  EXPECT_EQ(voted.size, (FrameSize{1920, 1080}));
  const std::string line = plan_line({}, sources, 5.0, false, "source");
  EXPECT_NE(line.find("1920\u00d71080 at 25 fps"), std::string::npos) << line;
}

}  // namespace
}  // namespace tavrin
