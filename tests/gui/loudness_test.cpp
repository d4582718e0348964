// "Even out loudness" in the window, with real files and the real ffmpeg: the box is
// on at first, and the window's render of a cut gives its clips the very gains that
// the command line's render of the same cut file gives them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "ffmpeg/path_arg.hpp"
#include "gui_harness.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::run_fixture_ffmpeg;  // the fixtures are made by an FFmpeg with every source and encoder

// 4 s of a test picture and a 440 Hz tone turned by `db` decibels.
fs::path tone_at(int db) {
  return fixtures::fixture("window_tone_" + std::to_string(db) + "db.mp4", [db](const fs::path& out) {
    run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=4", "-af", "volume=" + std::to_string(db) + "dB",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                        ffmpeg_path_arg(out)});
  });
}

// The check box whose text is `text`, anywhere below `widget`; "" when there is none.
std::string box_named(testing::Window& w, const std::string& widget, const std::string& text) {
  for (const std::string& child : w.tk->call_list({"winfo", "children", widget})) {
    if (w.call({"winfo", "class", child}) == "TCheckbutton" && w.call({child, "cget", "-text"}) == text) return child;
    if (std::string found = box_named(w, child, text); !found.empty()) return found;
  }
  return {};
}

TEST(GuiLoudness, TheWindowAndTheCommandLineGiveOneCutTheSameGains) {
  REQUIRE_FFMPEG();
  fixtures::TempDir dir;
  const fs::path quiet = dir / "quiet.mp4";
  const fs::path loud = dir / "loud.mp4";
  fs::copy_file(tone_at(-24), quiet);
  fs::copy_file(tone_at(6), loud);

  testing::Window w;
  w.open();
  const std::string box = box_named(w, ".", "Even out loudness");
  ASSERT_FALSE(box.empty());
  const std::string value = w.call({box, "cget", "-variable"});
  EXPECT_EQ(w.call({"set", value}), "1") << "on at first";

  testing::AppAccess inside = w.inside();
  inside.cut_at_pauses.set("0");
  inside.total.set("6");
  inside.clip.set("1.5");
  inside.seed.set("even");
  ASSERT_TRUE(w.add({path_text(quiet), path_text(loud)}));
  ASSERT_TRUE(w.wait_until([&] { return !inside.replan_pending(); }));
  ASSERT_EQ(inside.review().clips.size(), 4u);

  const fs::path window_montage = dir / "window.mp4";
  inside.output.set(path_text(window_montage));
  w.app->start_render();
  ASSERT_TRUE(w.wait_until([&] { return w.status() == "Done."; }, std::chrono::seconds(120))) << w.status();
  const fs::path cut_file = dir / "even.tavrin";
  w.dialogs->saves.push_back(path_text(cut_file));
  ASSERT_TRUE(w.app->save_cut());

  // The command line renders the saved cut with the gains the window gave it; the same
  // cut with the sound as the files have it sounds otherwise.
  const auto cli = [&](const fs::path& out, std::vector<std::string> more) {
    std::vector<std::string> args{fixtures::cli_program(), "--cut", path_text(cut_file), "-o", path_text(out), "--yes"};
    args.insert(args.end(), more.begin(), more.end());
    const proc::Finished run = fixtures::run_text_program(args);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    return fixtures::sound_samples(out);
  };
  const std::vector<short> from_window = fixtures::sound_samples(window_montage);
  ASSERT_FALSE(from_window.empty());
  EXPECT_EQ(cli(dir / "cli.mp4", {}), from_window);
  EXPECT_NE(cli(dir / "as-recorded.mp4", {"--loudness", "source"}), from_window);
}

// A render that starts measuring after Cancel was pressed leaves the status telling
// that it stops.
TEST(GuiLoudness, AfterCancelTheStatusKeepsSayingItStops) {
  testing::Window w;
  testing::AppAccess inside(w.open());
  inside.busy = true;
  w.app->cancel();
  ASSERT_EQ(w.status(), "Stopping…");
  inside.events->post(MeasuringFirst{3});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(w.status(), "Stopping…");
  inside.events->post(RenderCancelled{});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_FALSE(inside.busy);
}

}  // namespace
}  // namespace tavrin
