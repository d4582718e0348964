#include "cut/session.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A render gets the output choice, and the shape and rate the plan line tells, taken over
// every listed file: a preset's size, or for "source" the shape most files have.
TEST(Session, RenderSettingsAreTheChoiceInTheShapeThePlanLineTells) {
  const std::vector<Source> sources{Source("a.mp4", 10.0, 1920, 1080, 25.0, true),
                                    Source("b.mp4", 10.0, 1920, 1080, 25.0, true),
                                    Source("c.mp4", 10.0, 640, 480, 30.0, true)};
  const OutputChoice chosen{"720p", FitMode::pad, "high", true, "ignored.mp4"};
  EXPECT_EQ(render_settings(chosen, sources, "/tmp/m.mp4"), (Settings{.output = "/tmp/m.mp4",
                                                                       .size = FrameSize{1280, 720},
                                                                       .fps = 25.0,
                                                                       .fit = FitMode::pad,
                                                                       .quality = "high",
                                                                       .speed = "medium",
                                                                       .mute = true}));
  const OutputChoice source{"source", FitMode::crop, "balanced", false, "/tmp/x.mp4"};
  const Settings voted = render_settings(Cut{sources, {}, {}, source, {}});
  EXPECT_EQ(voted.output, "/tmp/x.mp4");
  EXPECT_EQ(voted.size, (FrameSize{1920, 1080}));
  const std::string line = plan_line({}, sources, 5.0, false, "source");
  EXPECT_NE(line.find("1920\u00d71080 at 25 fps"), std::string::npos) << line;
}

}  // namespace
}  // namespace tavrin
