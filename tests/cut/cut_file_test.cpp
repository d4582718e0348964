// Cut files: what is written reads back as the very cut, paths below the cut's folder
// move with it, files that are not a usable cut are refused with one message, and
// sources that are missing or changed are told apart.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/pathtext.hpp"
#include "cut/cut_file.hpp"
#include "cut/sources_check.hpp"
#include "ffmpeg/errors.hpp"
#include "plan/edit.hpp"
#include "plan/planner.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compares part by part, so a failure names the part that differs. The output's settings go
// through std::tie as one value, and its path is compared as text.
void expect_same(const Cut& read, const Cut& saved) {
  EXPECT_EQ(read.sources, saved.sources);
  EXPECT_EQ(read.clips, saved.clips);
  EXPECT_EQ(read.points, saved.points);
  EXPECT_EQ(read.recipe, saved.recipe);
  EXPECT_EQ(std::tie(read.output.size, read.output.fit, read.output.quality, read.output.mute, read.output.even_loudness),
            std::tie(saved.output.size, saved.output.fit, saved.output.quality, saved.output.mute,
                     saved.output.even_loudness));
  EXPECT_EQ(path_text(read.output.path), path_text(saved.output.path));
}

// Planned cuts with re-rolls and nudges, with and without pauses, read back as the same
// numbers to the last bit; a path below the cut's folder is stored relative to it with
// "/", one outside it whole.
TEST(CutFile, PlannedCutsReadBackAsTheyWere) {
  const TempDir dir;
  // No file is created at these paths: writing and reading the text of a cut must work without the
  // footage being there.
  const fs::path file = dir / "reviews" / "beach.tavrin";
  const fs::path below = dir / "reviews" / "footage" / "day one.mp4";
  const fs::path outside = dir / "elsewhere.mov";
  // The last source, at 1.7 s, is too short for a clip of 5 or 2.5 s. It must be kept in the cut
  // all the same.
  const std::vector<Source> sources = {Source(below, 612.48, 1920, 1080, 25, true),
                                       Source(outside, 97.3, 1080, 1920, 29.97002997, false),
                                       Source(dir / "reviews" / "short.mp4", 1.7, 640, 480, 30, true)};
  // Only the first source has points, so the reader must also keep the others without an entry.
  const PointsMap points = {{sources[0].key(), {3.25, 40.1, 77.777, 300.5, 500.01}}};
  struct Case {
    double total, clip;
    std::string seed;
    bool shuffle, pauses;
  };
  // 7.3, 0.1 and 1/3 have no exact binary form, so a writer that rounds would be caught. The seed
  // "42" must stay text and not come back as a number, and the last seed goes beyond ASCII.
  for (const Case& c : std::vector<Case>{{30, 5, "beach-v3", true, false},
                                         {60, 2.5, "42", false, true},
                                         {7.3, 0.1, "", true, false},
                                         {120, 1.0 / 3.0, "ünï", true, true}}) {
    SCOPED_TRACE(c.seed);
    Cut cut;
    cut.sources = sources;
    cut.points = points;
    // The braces fill recipe and output in member order, so a member added in the middle of either
    // struct shifts these values. c.pauses also feeds one of the output's switches, so both of its
    // values are read back.
    cut.recipe = {c.total, c.clip, c.seed, c.shuffle, c.pauses};
    cut.output = {"vertical", FitMode::pad, "high", true, c.pauses, {}};
    cut.output.path = dir / "reviews" / "out" / "beach.mp4";
    // Planned from a fixed seed, not the one stored in the recipe. The clips must therefore be
    // read from the file; planning again from the recipe would not give them.
    cut.clips = plan::build(sources, c.total, c.clip, Seed::from_text("7"), c.shuffle, false,
                            c.pauses ? &points : nullptr);
    Rng rng = make_rng(Seed::from_text("re-roll"));
    // A clip from the 612 s source is picked because there is plenty of room there to move it
    // elsewhere.
    const auto long_one = std::find_if(cut.clips.begin(), cut.clips.end(),
                                       [&](const Clip& clip) { return clip.source() == sources[0]; });
    // Must hold before the iterator is turned into an index below; end() would give one past the
    // last clip.
    ASSERT_NE(long_one, cut.clips.end());
    // Each of these returns a plan, which has to be assigned back for the next to build on it.
    cut.clips = plan::reroll(cut.clips, static_cast<std::size_t>(long_one - cut.clips.begin()), c.clip, &rng);
    cut.clips = plan::nudge(cut.clips, 0, 0.5);
    // Needs at least three clips; the smallest case asks for 30 / 5 = 6.
    cut.clips = plan::nudge(cut.clips, 2, -0.5);

    const std::string text = cut_text(cut, file);
    // The stored text is looked at too, since whole paths throughout would pass the round trip
    // just as well.
    const nlohmann::json stored = nlohmann::json::parse(text);
    EXPECT_EQ(stored.at("sources").at(0).at("path"), "footage/day one.mp4");
    EXPECT_EQ(stored.at("sources").at(1).at("path"), path_text(outside));
    EXPECT_EQ(stored.at("output").at("path"), "out/beach.mp4");
    expect_same(cut_from_text(text, file), cut);
  }
}

// The loudness is stored as "even" or "source"; a cut saved before there was a choice
// renders its sound as the files have it.
TEST(CutFile, LoudnessIsKeptAndAnOlderCutKeepsTheSoundAsTheFilesHaveIt) {
  const TempDir dir;
  const fs::path file = dir / "cut.tavrin";
  Cut cut;
  cut.sources = {Source(dir / "a.mp4", 10, 320, 180, 30, true)};
  cut.clips = {Clip(cut.sources[0], 0, 5)};
  struct Case {
    std::optional<std::string> stored;  // absent: no such field
    bool even;
  };
  // The field is changed in the JSON rather than in the Cut, because a Cut cannot express a
  // missing field. Each round starts from freshly written text, so erasing it does not carry over.
  for (const Case& c : {Case{"even", true}, Case{"source", false}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    nlohmann::json j = nlohmann::json::parse(cut_text(cut, file));
    if (c.stored) {
      j["output"]["loudness"] = *c.stored;
    } else {
      j["output"].erase("loudness");
    }
    EXPECT_EQ(cut_from_text(j.dump(), file).output.even_loudness, c.even);
  }
  // The other direction: what the writer puts in the field for each value of the switch.
  for (const bool even : {true, false}) {
    cut.output.even_loudness = even;
    EXPECT_EQ(nlohmann::json::parse(cut_text(cut, file))["output"]["loudness"], even ? "even" : "source");
  }
}

// The folder of footage with its cut file moved elsewhere: the relative paths follow.
// Either system's cut reads on the other (relative paths are written with "/").
TEST(CutFile, RelativePathsFollowTheCutFile) {
  const TempDir dir;
  Cut cut;
  cut.sources = {Source(dir / "a" / "f" / "x.mp4", 10, 320, 180, 30, true)};
  cut.clips = {Clip(cut.sources[0], 1, 5)};
  // Stored as "f/x.mp4", since the cut lies in dir/a. Read as if it lay in dir/b, it must become
  // dir/b/f/x.mp4.
  const std::string text = cut_text(cut, dir / "a" / "cut.tavrin");
  const Cut moved = cut_from_text(text, dir / "b" / "cut.tavrin");
  EXPECT_EQ(path_text(moved.sources.at(0).path()), path_text(dir / "b" / "f" / "x.mp4"));
  // A clip carries a source of its own, so its path has to move along with the one in the list.
  EXPECT_EQ(path_text(moved.clips.at(0).source().path()), path_text(dir / "b" / "f" / "x.mp4"));
  // A cut file named relative to the working folder reads the same.
  fixtures::write_file(dir / "a" / "cut.tavrin", text);
  // The working folder is changed only inside the lambda. The path is compared after it has ended,
  // so read_cut must have made it a full path while reading.
  const Cut relative = [&] {
    const fixtures::ScopedCwd cwd(dir.path());
    return read_cut("a/cut.tavrin");
  }();
  EXPECT_EQ(path_text(relative.sources.at(0).path()), path_text(dir / "a" / "f" / "x.mp4"));
}

// Anything but a usable cut is refused with one message naming the file; nothing of it
// is taken.
TEST(CutFile, BadFilesAreRefusedWithAClearMessage) {
  const TempDir dir;
  const fs::path file = dir / "bad.tavrin";
  Cut good;
  good.sources = {Source(dir / "a.mp4", 10, 320, 180, 30, true), Source(dir / "b.mp4", 20, 320, 180, 30, false)};
  // Chosen so that one edit breaks one rule. Clip 1 covers 0 to 5 of 10 s, so a start of 5.5 ends
  // at 10.5, past the end. Clips 2 and 3 cover 5 to 10 and 12 to 17 of the same file, so moving
  // clip 3 to 9.5 makes them overlap.
  good.clips = {Clip(good.sources[0], 0, 5), Clip(good.sources[1], 5, 5), Clip(good.sources[1], 12, 5)};
  const std::string text = cut_text(good, file);
  // The unchanged text is accepted, so each refusal below is due to the one change made.
  ASSERT_NO_THROW(cut_from_text(text, file));

  using json = nlohmann::json;
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* says;
  };
  // Messages count clips and sources from 1, the JSON from 0. The far newer version is the largest
  // unsigned 64-bit number: read as signed it would be -1 and get the wrong message. Source 2 is
  // the first index past a list of two. "f/../../x.mp4" goes one folder in and two out, so looking
  // at its start is not enough. The nul case passes the length 10 explicitly, as the string would
  // otherwise end at the nul and lose what follows.
  const std::vector<Case> changes = {
      {"another kind", [](json& j) { j["kind"] = "settings"; }, "bad.tavrin: not a cut file."},
      {"no version", [](json& j) { j.erase("version"); }, "its version is not one tavrin has written"},
      {"version as text", [](json& j) { j["version"] = "1"; }, "its version is not one tavrin has written"},
      {"version 0", [](json& j) { j["version"] = 0; }, "its version is not one tavrin has written"},
      {"newer version", [](json& j) { j["version"] = 2; },
       "saved by a newer version of tavrin (cut format 2; this version reads format 1). Update tavrin to open it."},
      {"far newer version", [](json& j) { j["version"] = 18446744073709551615ull; }, "a newer version of tavrin"},
      {"no clips", [](json& j) { j["clips"] = json::array(); }, "it holds no clips"},
      {"clips not a list", [](json& j) { j["clips"] = "all"; }, "the list of clips is not a list"},
      {"loudness unknown", [](json& j) { j["output"]["loudness"] = "loud"; },
       "the loudness \"loud\" is not one tavrin knows"},
      {"loudness as a switch", [](json& j) { j["output"]["loudness"] = true; }, "the loudness is not"},
      {"negative start", [](json& j) { j["clips"][1]["start"] = -0.5; }, "clip 2 starts before its file does"},
      {"start as text", [](json& j) { j["clips"][1]["start"] = "5"; }, "clip 2's start is not a number"},
      {"start missing", [](json& j) { j["clips"][0].erase("start"); }, "clip 1's start is missing"},
      {"zero length", [](json& j) { j["clips"][0]["duration"] = 0; }, "clip 1's length is not above zero"},
      {"huge number", [](json& j) { j["clips"][0]["start"] = 1e308; }, "clip 1 runs past the end of its file"},
      {"past the end", [](json& j) { j["clips"][0]["start"] = 5.5; }, "clip 1 runs past the end of its file"},
      {"over another", [](json& j) { j["clips"][2]["start"] = 9.5; }, "clip 3 lies over clip 2 of the same file"},
      {"no such source", [](json& j) { j["clips"][0]["source"] = 2; }, "clip 1's source is not one of the cut's"},
      {"source -1", [](json& j) { j["clips"][0]["source"] = -1; }, "clip 1's source is not one of the cut's"},
      {"source 0.5", [](json& j) { j["clips"][0]["source"] = 0.5; }, "clip 1's source is not one of the cut's"},
      {"file twice", [](json& j) { j["sources"][1]["path"] = "a.mp4"; }, "source 2 lists a file that is listed before"},
      {"negative length", [](json& j) { j["sources"][0]["duration"] = -1; }, "source 1's length is below zero"},
      {"width as text", [](json& j) { j["sources"][0]["width"] = "wide"; }, "source 1's width is not a number"},
      {"sound as text", [](json& j) { j["sources"][0]["audio"] = "yes"; }, "source 1's sound is not true or false"},
      {"pauses past the end", [](json& j) { j["sources"][0]["cut_points"] = {1, 11}; },
       "source 1's pauses are not times inside the file"},
      {"unknown size", [](json& j) { j["output"]["size"] = "8K"; }, "the output size \"8K\" is not one tavrin knows"},
      {"seed as number", [](json& j) { j["cut"]["seed"] = 42; }, "the seed is not text"},
      {"total negative", [](json& j) { j["cut"]["total"] = -30; }, "the total length is not above zero"},
      {"no settings", [](json& j) { j.erase("cut"); }, "the cut's settings is missing"},
      // Paths that lead anywhere but where a cut's footage can be.
      {"up and out", [](json& j) { j["sources"][0]["path"] = "../../etc/passwd"; }, "leads out of the cut's folder"},
      {"out halfway", [](json& j) { j["sources"][0]["path"] = "f/../../x.mp4"; }, "leads out of the cut's folder"},
      {"empty path", [](json& j) { j["sources"][0]["path"] = ""; }, "source 1's path is empty"},
      {"nul", [](json& j) { j["sources"][0]["path"] = std::string("a.mp4\0.txt", 10); },
       "holds a character no path may hold"},
      {"line break", [](json& j) { j["sources"][0]["path"] = "a\n-i x.mp4"; }, "holds a character no path may hold"},
      {"output out", [](json& j) { j["output"]["path"] = "../montage.mp4"; }, "leads out of the cut's folder"},
#ifdef _WIN32
      {"drive-relative", [](json& j) { j["sources"][0]["path"] = "C:a.mp4"; },
       "is neither a full path nor one inside the cut's folder"},
#endif
  };
  for (const Case& c : changes) {
    // Parsed afresh for each case, so the changes do not add up.
    json changed = json::parse(text);
    c.change(changed);
    // Only BadCut is caught. A JSON library or filesystem exception that gets through unconverted
    // fails the test.
    try {
      cut_from_text(changed.dump(), file);
      ADD_FAILURE() << c.what << ": taken";
    } catch (const BadCut& bad) {
      // The message starts with the file's name alone, without its folder.
      EXPECT_THAT(bad.what(), StartsWith("bad.tavrin: ")) << c.what;
      EXPECT_THAT(bad.what(), HasSubstr(c.says)) << c.what;
    }
  }

  // Whole texts, for what cannot be made by editing parsed JSON. Line and column count from 1:
  // "oops" stands behind two blanks on the third line, hence 3 and 3. 1e400 is valid JSON but
  // beyond the range of a double, so it has a message of its own. The 200000 nested brackets are
  // valid too; they must end in an ordinary refusal, not exhaust the stack.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {text.substr(0, text.size() / 2), "it ends before its JSON is complete (the file may be cut short)"},
      {"", "it ends before its JSON is complete"},
      {"{\n  \"kind\": \"tavrin cut\",\n  oops\n}", "it is not valid JSON (line 3, column 3)"},
      {"\xff\xfe{}", "it is not valid JSON (line 1, column 1)"},
      {"[1, 2]", "bad.tavrin: not a cut file."},
      {"{\"kind\": \"tavrin cut\", \"version\": 1e400}", "bad.tavrin: not a cut file: it holds a number too large to read."},
      {std::string(200000, '[') + std::string(200000, ']'), "bad.tavrin: not a cut file."},
  };
  for (const auto& [bad_text, says] : texts) {
    try {
      cut_from_text(bad_text, file);
      ADD_FAILURE() << says << ": taken";
    } catch (const BadCut& bad) {
      EXPECT_THAT(bad.what(), HasSubstr(says));
    }
  }

  // On disk: a file too large is not read at all; a folder and a missing file are told.
  fixtures::write_file(file, std::string(CUT_FILE_LIMIT + 1, ' '));
  // The file is one byte over the limit. It holds only blanks, which would also fail as JSON, so
  // the message shows that the size is checked first.
  EXPECT_THROW(
      {
        try {
          read_cut(file);
        } catch (const BadCut& bad) {
          // One byte more disappears in the rounding, so both sizes read 16.0 MB.
          EXPECT_STREQ(bad.what(), "bad.tavrin: too large for a cut file (16.0 MB; a cut file is at most 16.0 MB).");
          // Thrown on so that EXPECT_THROW sees it; without this the macro would report that
          // nothing was thrown.
          throw;
        }
      },
      BadCut);
  fs::create_directories(dir / "folder.tavrin");
  // The folder is created just above and gone.tavrin nowhere, so the two causes must get different
  // messages.
  for (const auto& [path, says] : {std::pair{dir / "folder.tavrin", "folder.tavrin: a folder, not a cut file."},
                                   {dir / "gone.tavrin", "gone.tavrin: no such file."}}) {
    try {
      read_cut(path);
      ADD_FAILURE() << says;
    } catch (const BadCut& bad) {
      EXPECT_STREQ(bad.what(), says);
    }
  }
}

// Sources are measured again when a cut is used: each missing, unreadable or changed
// file is one line of one message; when all are as saved, the clips are put on the
// sources as measured now.
TEST(CutFile, SourcesMissingOrChangedAreListed) {
  const TempDir dir;
  const auto at = [&](const char* name) { return dir / name; };
  // Empty files are enough: they only have to exist, as the measuring is done by the lambda below.
  // gone.mp4 is left out on purpose.
  for (const char* name : {"same.mp4", "broken.mp4", "longer.mp4", "muted.mp4"}) fixtures::write_file(at(name), "");
  Cut cut;
  // All are saved with the same figures, so whatever is reported comes from what measure returns
  // for that name.
  cut.sources = {Source(at("same.mp4"), 10, 320, 180, 30, true), Source(at("gone.mp4"), 10, 320, 180, 30, true),
                 Source(at("broken.mp4"), 10, 320, 180, 30, true), Source(at("longer.mp4"), 10, 320, 180, 30, true),
                 Source(at("muted.mp4"), 10, 320, 180, 30, true)};
  cut.clips = {Clip(cut.sources[0], 2, 5)};
  // Takes the place of reading real media: the file's name decides what is found.
  const auto measure = [&](const fs::path& path) {
    const std::string name = path_text(path.filename());
    // Of this error's several lines only "moov atom not found" may reach the list, so that each
    // problem stays on one line.
    if (name == "broken.mp4")
      throw RenderFailed("broken.mp4: not readable as video\nmoov atom not found\nmore", "moov atom not found\nmore");
    if (name == "longer.mp4") return Source(path, 12.5, 640, 360, 25, true);
    // The length is off by 0.0004 s as well, but only the lost sound is reported: so small a
    // difference does not count as a change.
    if (name == "muted.mp4") return Source(path, 10.0004, 320, 180, 30, false);
    // The source was saved without this start time, yet same.mp4 is not listed as changed.
    return Source(path, 10, 320, 180, 30, true, 1.4);  // its time line starts at 1.4 s
  };
  const SourcesNow now = measure_sources(cut, measure);
  // One problem is enough to leave no sources at all, even though same.mp4 was measured without
  // trouble.
  EXPECT_TRUE(now.sources.empty());
  // In the order of the cut's sources, with same.mp4 absent. A changed file lists each difference,
  // the new value before the saved one.
  EXPECT_THAT(now.problems,
              ElementsAre("missing: " + path_text(at("gone.mp4")),
                          "unreadable: " + path_text(at("broken.mp4")) + " (moov atom not found)",
                          "changed: " + path_text(at("longer.mp4")) +
                              " (length 12.50 s, was 10.00 s; size 640×360, was 320×180; frame rate 25, was 30)",
                          "changed: " + path_text(at("muted.mp4")) + " (has no sound, had some)"));
  // A single problem takes the singular wording: "file is", not "files are".
  EXPECT_EQ(sources_message(dir / "trip.tavrin", {"missing: x"}),
            "trip.tavrin: 1 source file is missing or has changed since the cut was saved, so the cut cannot be "
            "used.\n\nmissing: x");
  // Forty gone, four named (a fifth is named rather than "…and 1 more").
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("missing: " + std::to_string(i));
  // With a limit of 4, four are named and the rest counted: 40 - 4 = 36.
  EXPECT_EQ(sources_message(dir / "trip.tavrin", forty, 4),
            "trip.tavrin: 40 source files are missing or have changed since the cut was saved, so the cut cannot be "
            "used.\n\nmissing: 0\n\nmissing: 1\n\nmissing: 2\n\nmissing: 3\n\n…and 36 more.");
  forty.resize(5);
  EXPECT_THAT(sources_message(dir / "trip.tavrin", forty, 4), testing::EndsWith("missing: 3\n\nmissing: 4"));

  // Leaves only same.mp4, the first source and the one the clip uses, so the cut stays consistent.
  cut.sources.erase(cut.sources.begin() + 1, cut.sources.end());
  const SourcesNow fine = measure_sources(cut, measure);
  EXPECT_TRUE(fine.problems.empty());
  const Plan clips = fine.clips_now(cut);
  ASSERT_EQ(clips.size(), 1u);
  // The start time comes from the new measurement, while the clip keeps its saved start and
  // length: 2 is not shifted by 1.4.
  EXPECT_EQ(clips[0].source().start_time(), 1.4);
  EXPECT_EQ(clips[0].start(), 2);
  EXPECT_EQ(clips[0].duration(), 5);
}

}  // namespace
}  // namespace tavrin
