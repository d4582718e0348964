#include "render/render.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/temp_folder.hpp"
#include "ffmpeg/path_arg.hpp"
#include "tavrin/engine.hpp"

namespace tavrin {
namespace {

// A name in the system's temporary folder (which Windows gives with a final backslash).
std::filesystem::path in_temp(const std::string& name) { return std::filesystem::temp_directory_path() / name; }

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// Reads in binary so that line endings are not translated and the bytes can be compared exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder, sorted.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no set order, so ElementsAre needs them sorted.
  std::sort(names.begin(), names.end());
  return names;
}

Source talk() { return Source("talk.mp4", 60.0, 1920, 1080, 30.0, true); }

// A driver that records what render hands it and then does what the test says.
struct FakeDriver {
  int lookups = 0;
  int runs = 0;
  std::vector<std::string> args;
  // No sum of clip lengths is negative, so -1 shows that no run has happened.
  double total = -1;
  fs::path graph_file;
  std::string graph_seen;  // the graph file's text while the encode ran
  std::function<void()> during_run = [] {};
  std::vector<double> reports{0.5};  // the progress the encode reports

  // The callbacks hold this object's address, so the FakeDriver must outlive the driver it
  // returns. The order within the encode matters: first half of the output, progress, the cancel
  // question, during_run, second half. A throw from either of the middle steps therefore leaves a
  // half-written file behind, which is what the clean-up tests need.
  detail::EncodeDriver driver() {
    return {[this] {
              ++lookups;
              return std::string("/usr/bin/ffmpeg");
            },
            [](const std::string&) { return FFmpegVersion{.known = true, .major = 5, .minor = 1}; },
            [this](const std::vector<std::string>& a, double t, const ProgressCallback& on_progress,
                   const CancelCallback& should_cancel) {
              ++runs;
              args = a;
              total = t;
              // Starts at 1 because each argument is checked against the one before it: the path
              // is whatever follows the flag.
              for (std::size_t i = 1; i < a.size(); ++i) {
                if (a[i - 1] == "-filter_complex_script") graph_file = a[i];
              }
              // The graph has to be read during the run, since its folder is gone once render_with
              // returns.
              std::ifstream in(graph_file);
              graph_seen.assign(std::istreambuf_iterator<char>(in), {});
              // FFmpeg opens its output at the start and writes it as it goes.
              std::ofstream(fs::path(a.back()), std::ios::binary) << "part of a montage";
              // Tests may pass an empty callback, and calling an empty std::function throws
              // bad_function_call.
              if (on_progress)
                for (const double fraction : reports) on_progress(fraction);
              if (should_cancel && should_cancel()) throw std::runtime_error("stand-in for a cancel");
              during_run();
              std::ofstream(fs::path(a.back()), std::ios::binary | std::ios::app) << ", the whole montage";
            }};
  }
};

class Render : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees files left by another.
  TempFolder scratch{"tavrin-test-"};
};

TEST_F(Render, PreparesTheRunAndCleansUp) {
  FakeDriver fake;
  // Neither "new" nor "deeper" exists yet, so the render has to create both levels.
  const fs::path output = scratch.path() / "new" / "deeper" / "montage.mp4";
  const Plan clips{Clip(talk(), 0, 0.1), Clip(talk(), 5, 0.2)};
  std::vector<double> progress;
  int polls = 0;
  const fs::path result = detail::render_with(
      fake.driver(), clips, {.output = output}, [&](double f) { progress.push_back(f); },
      [&] {
        ++polls;
        return false;
      });

  EXPECT_EQ(result, output);
  EXPECT_TRUE(fs::is_directory(output.parent_path()));
  EXPECT_EQ(fake.args.front(), "/usr/bin/ffmpeg");
  // FFmpeg wrote beside the output, under a name of its own, which became the output.
  const fs::path written = fake.args.back();
  EXPECT_EQ(written.parent_path(), output.parent_path());
  EXPECT_THAT(written.filename().string(), StartsWith(".montage.mp4."));
  EXPECT_THAT(written.filename().string(), testing::EndsWith(".partial"));
  EXPECT_EQ(read_file(output), "part of a montage, the whole montage");
  EXPECT_THAT(folder_entries(output.parent_path()), ElementsAre("montage.mp4"));
  EXPECT_EQ(fake.total, 0.1 + 0.2);  // unrounded: 0.30000000000000004
  EXPECT_EQ(progress, std::vector<double>{0.5});
  // The fake asks once per run, so a count of one also shows that render_with adds no polls of its
  // own.
  EXPECT_EQ(polls, 1);
  // The graph sat in "graph.txt" in a fresh "tavrin-" folder of the temporary location...
  EXPECT_EQ(fake.graph_file.filename(), "graph.txt");
  // Taking the parent of a name inside the folder drops any final separator. Compared directly, a
  // path that ends in a separator differs from the same path without one.
  EXPECT_EQ(fake.graph_file.parent_path().parent_path(), in_temp("x").parent_path());
  EXPECT_THAT(fake.graph_file.parent_path().filename().string(), StartsWith("tavrin-"));
  EXPECT_THAT(fake.graph_seen, HasSubstr("[v0][v1]concat=n=2:v=1:a=0[outv];"));
  EXPECT_THAT(fake.graph_seen, HasSubstr("[a0][a1]concat=n=2:v=0:a=1[outa]"));
  // ...which is gone afterwards.
  EXPECT_FALSE(fs::exists(fake.graph_file.parent_path()));
}

// FFmpeg's reports can step back for a moment; the render's never do.
TEST_F(Render, ProgressNeverGoesBack) {
  FakeDriver fake;
  fake.reports = {0.0, 0.25, 0.5, 0.4, 0.75, 0.1, 1.0};
  std::vector<double> progress;
  const Plan clips{Clip(talk(), 0, 1)};
  detail::render_with(fake.driver(), clips, {.output = scratch.path() / "m.mp4"},
                      [&](double f) { progress.push_back(f); }, {});
  // A step back is replaced by the highest value so far, not dropped: 0.4 after 0.5 arrives as
  // 0.5, and 0.1 after 0.75 as 0.75, so seven reports still give seven calls.
  EXPECT_EQ(progress, (std::vector<double>{0.0, 0.25, 0.5, 0.5, 0.75, 0.75, 1.0}));
}

// A failed or cancelled render leaves what was at the output before byte for byte (or
// nothing, as before), and no part of the montage anywhere.
TEST_F(Render, TemporaryFolderAndPartialFileGoWhateverWayTheRunEnds) {
  struct Case {
    const char* what;
    std::function<void()> during_run;
    bool cancel;
  };
  // The cancelled case throws before during_run is reached, so its empty function plays no part.
  // Both cases end in a runtime_error, which lets one EXPECT_THROW serve them.
  const Case cases[] = {
      {"failed", [] { throw std::runtime_error("ffmpeg failed"); }, false},
      {"cancelled", [] {}, true},
  };
  for (const Case& c : cases) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", over an existing file" : ""));
      FakeDriver fake;
      fake.during_run = c.during_run;
      // Each combination gets its own folder, such as "failed" and "failed-over", so the folder
      // listings below cannot pick up another round's files.
      const fs::path output = scratch.path() / (std::string(c.what) + (existing ? "-over" : "")) / "m.mp4";
      if (existing) {
        fs::create_directories(output.parent_path());
        std::ofstream(output, std::ios::binary) << "the montage of last week";
      }
      EXPECT_THROW(detail::render_with(fake.driver(), {{Clip(talk(), 0, 1)}}, {.output = output}, {},
                                [&] { return c.cancel; }),
                   std::runtime_error);
      EXPECT_EQ(fake.runs, 1);
      // Without this, a graph path that was not captured would pass the next check for nothing,
      // because an empty path does not exist either.
      EXPECT_FALSE(fake.graph_file.empty());
      EXPECT_FALSE(fs::exists(fake.graph_file.parent_path()));
      EXPECT_TRUE(fs::is_directory(output.parent_path())) << "a created output folder stays";
      if (existing) {
        EXPECT_EQ(read_file(output), "the montage of last week");
        EXPECT_THAT(folder_entries(output.parent_path()), ElementsAre("m.mp4"));
      } else {
        EXPECT_THAT(folder_entries(output.parent_path()), IsEmpty());
      }
    }
  }
}

// Each block stops the render at a different early step and checks how far it got, by the lookup
// or run count or by whether the output folder appeared.
TEST_F(Render, FailuresBeforeTheRun) {
  const Plan one{Clip(talk(), 0, 1)};
  {
    SCOPED_TRACE("empty plan: refused before FFmpeg is looked for");
    FakeDriver fake;
    try {
      detail::render_with(fake.driver(), {}, {.output = scratch.path() / "a" / "m.mp4"}, {}, {});
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "nothing to render");
    }
    EXPECT_EQ(fake.lookups, 0);
    EXPECT_FALSE(fs::exists(scratch.path() / "a"));
  }
  {
    SCOPED_TRACE("FFmpeg missing: nothing is created");
    // The lookup throws, and the encode callback records a test failure if it is reached at all.
    detail::EncodeDriver missing{[]() -> std::string { throw std::runtime_error("FFmpeg was not found."); },
                         [](const std::string&) { return FFmpegVersion{}; }, [](auto&&...) { ADD_FAILURE() << "ran"; }};
    EXPECT_THROW(detail::render_with(missing, one, {.output = scratch.path() / "b" / "m.mp4"}, {}, {}), std::runtime_error);
    EXPECT_FALSE(fs::exists(scratch.path() / "b"));
  }
  {
    SCOPED_TRACE("output folder cannot be created");
    // A regular file now stands where the output's parent folder would have to be, so creating
    // that folder fails.
    std::ofstream(scratch.path() / "file").put('x');
    FakeDriver fake;
    EXPECT_THROW(detail::render_with(fake.driver(), one, {.output = scratch.path() / "file" / "m.mp4"}, {}, {}),
                 fs::filesystem_error);
    EXPECT_EQ(fake.runs, 0);
  }
  // The same refusal is expected from the public render, which takes no driver.
  try {
    render({}, {.output = "m.mp4"});
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "nothing to render");
  }
}

TEST(RenderTempFolder, FreshPrivateAndRemovedWithItsContents) {
  fs::path first;
  {
    const TempFolder a("tavrin-");
    const TempFolder b("tavrin-");
    // Copies the path out, because the folder object is gone by the time the path is checked.
    first = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().parent_path(), in_temp("x").parent_path());
    EXPECT_THAT(a.path().filename().string(), StartsWith("tavrin-"));
#ifndef _WIN32
    // Windows has no modes to read: the folder takes the access list of the user's own
    // temporary folder.
    EXPECT_EQ(fs::status(a.path()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
    // A file inside a subfolder means that removal has to be recursive; removing a folder that is
    // not empty would fail otherwise.
    fs::create_directories(a.path() / "sub");
    std::ofstream(a.path() / "sub" / "f.txt") << "x";
  }
  EXPECT_FALSE(fs::exists(first));
}

TEST(RenderEngineHeader, OffersTheEngineNames) {
  // probe, build, capacity, clip_count and summarise come with the planner and the prober.
  const Settings settings{.output = "m.mp4"};
  EXPECT_EQ(settings.quality, "balanced");
  EXPECT_EQ(QUALITY.size(), 3u);
  EXPECT_EQ(SIZE_PRESETS.front().name, "source");
  // EXPECT_THROW also accepts derived types, so this holds as long as code catching
  // std::invalid_argument also catches ImpossiblePlan.
  EXPECT_THROW(throw ImpossiblePlan("x"), std::invalid_argument);
  // The pointer spells out the full signature, so a changed parameter or return type stops this
  // test from compiling.
  std::filesystem::path (*entry)(const Plan&, const Settings&, ProgressCallback, CancelCallback) = &render;
  EXPECT_NE(entry, nullptr);
}

}  // namespace
}  // namespace tavrin
