#include "render/encode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "base/temp_folder.hpp"
#include "render/frame_grid.hpp"

namespace tavrin {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// A clip's picture at 30 fps in 1920x1080 from the time stamp `from` (six decimals),
// cut at `frames` frames.
std::string video1080(int frames, const std::string& from) {
  return "fps=30:start_time=" + from + ",tpad=stop_mode=clone:stop=-1,trim=end_frame=" + std::to_string(frames) +
         ",scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,setpts=PTS-STARTPTS,"
         "format=yuv420p";
}
// The ffmpeg of Debian 12, which still reads the graph file through its older option.
const FFmpegVersion kFFmpeg51{.known = true, .major = 5, .minor = 1};

// A clip's sound, its first sample the one at `first` (in samples of 48 kHz), cut at
// `samples` samples and stamped from 0 by its samples.
std::string sound(int samples, long long first = 0) {
  return "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,aresample=48000:async=1:first_pts=" +
         std::to_string(first) + ",asetpts=PTS-STARTPTS,apad,"
         "atrim=end_sample=" + std::to_string(samples) + ",asetpts=N/SR/TB";
}

Source talk() { return Source("talk.mp4", 60.0, 1920, 1080, 30.0, true); }
Source screen() { return Source("screen.mov", 40.0, 2560, 1440, 60.0, false); }

Source made(const char* path, int width, int height, double fps, bool sound = true) {
  return Source(path, 100.0, width, height, fps, sound);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value that follows the last occurrence of `flag`.
std::string after_last(const std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = args.size(); i-- > 1;) {
    if (args[i - 1] == flag) return args[i];
  }
  return "<no " + flag + ">";
}

// build_command into a graph file of its own; returns the arguments and the file.
struct Built {
  std::vector<std::string> args;
  std::string graph;
};
Built build(const Plan& clips, const Settings& settings) {
  const TempFolder folder("tavrin-test-");
  const auto graph_path = folder.path() / "graph.txt";
  Built built;
  built.args = build_command(clips, settings, graph_path, "/usr/bin/ffmpeg", {});
  built.graph = read_file(graph_path);
  return built;
}

TEST(Encode, WorkedExampleGraphAndArguments) {
  const Plan clips{Clip(talk(), 12.0, 2.5), Clip(screen(), 3.25, 2.5)};
  Settings settings{.output = "out/montage.mp4", .size = FrameSize{1920, 1080}, .fps = 30.0};
  const TempFolder folder("tavrin-test-");
  const auto graph_path = folder.path() / "graph.txt";
  const std::vector<std::string> args = build_command(clips, settings, graph_path, "/opt/ffmpeg/bin/ffmpeg", kFFmpeg51);

  // Line ends as the platform writes text files: CR LF on Windows. No byte-order mark.
#ifdef _WIN32
  const std::string eol = "\r\n";
#else
  const std::string eol = "\n";
#endif
  // The graph's lines, each but the last ending with ";". Each clip has 75 frames
  // and 120000 samples: 2.5 s at 30 fps and at 48 kHz.
  const std::vector<std::string> lines = {
      "[0:v]fps=30:start_time=12.000000,tpad=stop_mode=clone:stop=-1,trim=end_frame=75,"
      "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,setpts=PTS-STARTPTS,"
      "format=yuv420p[v0];",
      "[0:a]aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,aresample=48000:async=1:first_pts=576000,"
      "asetpts=PTS-STARTPTS,apad,"
      "atrim=end_sample=120000,asetpts=N/SR/TB,afade=t=out:ss=119760:ns=240[a0];",
      "[1:v]fps=30:start_time=3.250000,tpad=stop_mode=clone:stop=-1,trim=end_frame=75,"
      "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,setpts=PTS-STARTPTS,"
      "format=yuv420p[v1];",
      "[2:a]aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,aresample=48000:async=1:first_pts=0,"
      "asetpts=PTS-STARTPTS,apad,"
      "atrim=end_sample=120000,asetpts=N/SR/TB,afade=t=in:ns=240[a1];",
      "[v0][v1]concat=n=2:v=1:a=0[outv];",
      "[a0][a1]concat=n=2:v=0:a=1[outa]"};
  auto joined = [&](const std::string& end) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? end : "");
    return text;
  };
  const std::string expected_graph = joined("\n");  // the graph text itself
  EXPECT_EQ(read_file(graph_path), joined(eol));

  const std::vector<std::string> expected_args{
      "/opt/ffmpeg/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-nostats", "-progress", "pipe:1", "-copyts",
      "-ss", "12.000", "-t", "2.500", "-i", "talk.mp4",
      "-ss", "3.250", "-t", "2.500", "-i", "screen.mov",
      "-f", "lavfi", "-t", "2.500", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000",
      "-filter_complex_script", graph_path.string(), "-map", "[outv]",
      "-map", "[outa]", "-c:a", "aac", "-b:a", "192k",
      "-c:v", "libx264", "-preset", "medium", "-crf", "21", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
      "-t", "5.000", "-f", "mp4", "out/montage.mp4"};
  EXPECT_THAT(args, ElementsAreArray(expected_args));

  const FilterGraph graph = build_graph(clips, 1920, 1080, 30.0, FitMode::crop, false);
  EXPECT_EQ(graph.text, expected_graph);
  EXPECT_THAT(graph.silence_inputs,
              ElementsAreArray({"-f", "lavfi", "-t", "2.500", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000"}));
}

TEST(Encode, GraphEdgeCases) {
  const Source quiet = made("quiet.mp4", 1920, 1080, 30, false);
  struct Case {
    const char* what;
    Plan clips;
    int width, height;
    double fps;
    FitMode fit;
    bool mute;
    std::string text;
    std::vector<std::string> silence;
  };
  const std::string silence = "anullsrc=channel_layout=stereo:sample_rate=48000";
  const Case cases[] = {
      {"one clip with sound", {Clip(talk(), 1, 2)}, 1920, 1080, 30, FitMode::crop, false,
       "[0:v]" + video1080(60, "1.000000") + "[v0];\n[0:a]" + sound(96000, 48000) +
           "[a0];\n[v0]concat=n=1:v=1:a=0[outv];\n[a0]concat=n=1:v=0:a=1[outa]",
       {}},
      // Ends at 1.5, 3.75 and 3.8125 s: frames 45, 112.5 and 114.375 of the montage,
      // rounded to 45, 113 and 114 (a half away from zero).
      {"every source silent: inputs n to 2n-1, each as long as its clip; counts by the grid",
       {Clip(quiet, 0, 1.5), Clip(quiet, 5, 2.25), Clip(quiet, 9, 0.0625)}, 1920, 1080, 30, FitMode::crop, false,
       "[0:v]" + video1080(45, "0.000000") + "[v0];\n[3:a]" + sound(72000) + ",afade=t=out:ss=71760:ns=240[a0];\n[1:v]" +
           video1080(68, "5.000000") + "[v1];\n[4:a]" + sound(108000) +
           ",afade=t=in:ns=240,afade=t=out:ss=107760:ns=240[a1];\n[2:v]" + video1080(1, "9.000000") +
           "[v2];\n[5:a]" + sound(3000) + ",afade=t=in:ns=240" +
           "[a2];\n[v0][v1][v2]concat=n=3:v=1:a=0[outv];\n[a0][a1][a2]concat=n=3:v=0:a=1[outa]",
       {"-f", "lavfi", "-t", "1.500", "-i", silence, "-f", "lavfi", "-t", "2.250", "-i", silence, "-f", "lavfi",
        "-t", "0.062", "-i", silence}},
      {"muted: no sound at all, even for silent sources", {Clip(quiet, 0, 1), Clip(talk(), 3, 1)}, 1920, 1080, 30,
       FitMode::crop, true,
       "[0:v]" + video1080(30, "0.000000") + "[v0];\n[1:v]" + video1080(30, "3.000000") +
           "[v1];\n[v0][v1]concat=n=2:v=1:a=0[outv]",
       {}},
      {"odd size made even, pad, rate in short form", {Clip(talk(), 0, 1)}, 1081, 1921, 30000.0 / 1001,
       FitMode::pad, true,
       "[0:v]fps=29.97:start_time=0.000000,tpad=stop_mode=clone:stop=-1,trim=end_frame=30,"
       "scale=iw*sar:ih,scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=black,"
       "setsar=1,setpts=PTS-STARTPTS,format=yuv420p[v0];\n[v0]concat=n=1:v=1:a=0[outv]",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterGraph graph = build_graph(c.clips, c.width, c.height, c.fps, c.fit, c.mute);
    EXPECT_EQ(graph.text, c.text);
    EXPECT_THAT(graph.silence_inputs, ElementsAreArray(c.silence));
  }
}

// Every join of two stretches that do not continue each other fades out and in, inside
// each clip's own count of samples; a stretch that continues the one before does not.
// Each clip's gain and the limiter are as the levels say.
TEST(Encode, FadesAtTheJoinsAndTheLevelsOfTheSound) {
  const Plan two_files{Clip(talk(), 12.0, 2.5), Clip(made("other.mp4", 1920, 1080, 30), 3.25, 2.5)};
  const Plan continued{Clip(talk(), 12.0, 2.5), Clip(talk(), 14.5, 2.5), Clip(talk(), 20.0, 0.004)};
  const std::string fade_out = ",afade=t=out:ss=119760:ns=240[a";
  const std::string fade_in = "asetpts=N/SR/TB,afade=t=in:ns=240";
  struct Case {
    const char* what;
    Plan clips;
    Levels levels;
    std::vector<std::string> has, lacks;
  };
  const std::string limiter = "concat=n=2:v=0:a=1," + limiter_chain() + "[outa]";
  const Case cases[] = {
      {"two files", two_files, {}, {fade_out + "0]", fade_in + "[a1]"}, {"volume", "alimiter", "afade=t=in:ns=240,"}},
      {"the second continues the first; the third, of 4 ms, fades over half its length each way",
       continued,
       {},
       {"end_sample=120000,asetpts=N/SR/TB,afade=t=out:ss=119760:ns=240[a1]",
        "end_sample=192,asetpts=N/SR/TB,afade=t=in:ns=96[a2]"},
       {"afade=t=out:ss=119760:ns=240[a0]", fade_in + "[a1]", fade_in + ",afade=t=out"}},
      {"gains before the fades, none where it is 0 dB",
       two_files,
       {.gain_db = {7.25, 0.0}},
       {"asetpts=N/SR/TB,volume=7.25dB,afade=t=out:ss=119760:ns=240[a0]", fade_in + "[a1]"},
       {"volume=0", "alimiter"}},
      {"a cut, and the limiter at the end of the joined sound",
       two_files,
       {.gain_db = {-4.0, 12.0}, .limit = true},
       {"volume=-4.00dB", "volume=12.00dB", limiter},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = build_graph(c.clips, 1920, 1080, 30, FitMode::crop, false, {}, c.levels).text;
    for (const std::string& piece : c.has) EXPECT_THAT(text, HasSubstr(piece));
    for (const std::string& piece : c.lacks) EXPECT_THAT(text, Not(HasSubstr(piece)));
    EXPECT_THAT(build_graph(c.clips, 1920, 1080, 30, FitMode::crop, true, {}, c.levels).text, Not(HasSubstr(":a]")));
  }
  // The limiter sees peaks between the samples, takes its delay back and has no level of its own.
  EXPECT_EQ(limiter_chain(),
            "aresample=192000,alimiter=limit=0.841395:attack=5:release=50:level=0:latency=1,aresample=48000");
}

TEST(Encode, SilenceInputsFollowTheClipsThatNeedThem) {
  // Sound from clips 0 and 2 comes from their own inputs; 1 and 3 get inputs 4 and 5.
  const Source quiet = made("quiet.mp4", 1920, 1080, 30, false);
  const Plan clips{Clip(talk(), 0, 1), Clip(quiet, 0, 1), Clip(talk(), 5, 1), Clip(quiet, 5, 1)};
  const std::string text = build_graph(clips, 1920, 1080, 30, FitMode::crop, false).text;
  for (const char* chain : {"[0:a]aformat", "[4:a]aformat", "[2:a]aformat", "[5:a]aformat"}) {
    EXPECT_THAT(text, HasSubstr(chain));
  }
  EXPECT_LT(text.find("[4:a]"), text.find("[5:a]"));
}

TEST(Encode, CommandSettingsTable) {
  const Plan clips{Clip(talk(), 0, 2.5), Clip(talk(), 10, 5)};  // 7.5 s in all
  struct Case {
    const char* what;
    Settings settings;
    const char* crf;
  };
  const Case cases[] = {
      {"balanced", {.output = "m.mp4"}, "21"},
      {"high", {.output = "m.mp4", .quality = "high"}, "18"},
      {"small", {.output = "m.mp4", .quality = "small"}, "25"},
      {"a name not in the table", {.output = "m.mp4", .quality = "ultra"}, "21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = build(clips, c.settings);
    EXPECT_EQ(after_last(built.args, "-crf"), c.crf);
    EXPECT_EQ(after_last(built.args, "-t"), "7.500");
    EXPECT_EQ(built.args.back(), "m.mp4");
  }
  const Built fast = build(clips, {.output = "m.mp4", .speed = "veryfast"});
  EXPECT_EQ(after_last(fast.args, "-preset"), "veryfast");
}

TEST(Encode, MutedCommandHasNoSoundMapping) {
  const Source quiet = made("quiet.mp4", 1920, 1080, 30, false);
  const Built built = build({Clip(quiet, 0, 1), Clip(talk(), 0, 1)}, {.output = "m.mp4", .mute = true});
  const std::vector<std::string> tail(built.args.end() - 18, built.args.end());
  EXPECT_THAT(tail, ElementsAreArray({"-map", "[outv]", "-an", "-c:v", "libx264", "-preset", "medium", "-crf", "21",
                                      "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-t", "2.000", "-f", "mp4",
                                      "m.mp4"}));
  EXPECT_THAT(built.args, Not(testing::Contains("lavfi")));
  EXPECT_THAT(built.args, Not(testing::Contains("[outa]")));
}

TEST(Encode, SizeAndRateComeFromSettingsOrFromThePlansFiles) {
  const Source wide = made("wide.mp4", 1920, 1080, 50);
  const Source hd = made("hd.mp4", 1280, 720, 25);
  struct Case {
    const char* what;
    Plan clips;
    Settings settings;
    const char* frame;  // "W:H"
    const char* rate;
  };
  const Case cases[] = {
      {"settings win; odd size made even", {Clip(hd, 0, 1)},
       {.output = "m.mp4", .size = FrameSize{1081, 1921}, .fps = 24.0}, "1080:1920", "24"},
      {"fps 0 means the sources' rate", {Clip(hd, 0, 1)}, {.output = "m.mp4", .fps = 0.0}, "1280:720", "25"},
      // Per clip, 1280x720 and 25 would win two votes to one.
      {"one vote per file", {Clip(hd, 0, 1), Clip(hd, 10, 1), Clip(wide, 0, 1)}, {.output = "m.mp4"}, "1920:1080",
       "50"},
      // The same path with two records: the last record speaks for the file. Counting
      // both records, or the first, would give 1280x720 at 25.
      {"last record of a file",
       {Clip(made("a.mp4", 1280, 720, 25), 0, 1), Clip(made("b.mp4", 1280, 720, 25), 0, 1),
        Clip(made("a.mp4", 1920, 1080, 50), 5, 1)},
       {.output = "m.mp4"}, "1920:1080", "50"},
      // Files keep the place of their first clip: a (portrait) before b (landscape).
      {"order of first occurrence",
       {Clip(made("a.mp4", 1080, 1920, 30), 0, 1), Clip(made("b.mp4", 1920, 1080, 30), 0, 1),
        Clip(made("a.mp4", 1080, 1920, 30), 5, 1)},
       {.output = "m.mp4"}, "1080:1920", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = build(c.clips, c.settings);
    // Every clip is 1 s long: as many frames as the rate. A clip of slower footage is
    // framed before its frames are repeated; any other, after its rate is set.
    const std::string rate_head = std::string("fps=") + c.rate + ":start_time=";
    const std::string rate_tail = ",tpad=stop_mode=clone:stop=-1,trim=end_frame=" + std::string(c.rate);
    const std::string framing = std::string("scale=iw*sar:ih,scale=") + c.frame +
                                ":force_original_aspect_ratio=increase,crop=" + c.frame + ",setsar=1";
    std::size_t chains = 0;
    for (std::size_t at = built.graph.find(":v]"); at != std::string::npos; at = built.graph.find(":v]", at + 1)) {
      ASSERT_LT(chains, c.clips.size());
      const Clip& clip = c.clips[chains++];
      const bool slower = clip.source().fps() < std::stod(c.rate);
      const std::string rate = rate_head + std::to_string(static_cast<int>(clip.start())) + ".000000" + rate_tail;
      const std::string video = slower ? framing + "," + rate + "," : rate + "," + framing + ",";
      EXPECT_EQ(built.graph.compare(at + 3, video.size(), video), 0) << built.graph;
    }
    EXPECT_EQ(chains, c.clips.size());
  }
}

TEST(Encode, TwoClipsOfOneFileAreTwoInputs) {
  const Built built = build({Clip(talk(), 1, 1), Clip(talk(), 20, 1)}, {.output = "m.mp4"});
  EXPECT_EQ(std::count(built.args.begin(), built.args.end(), "talk.mp4"), 2);
  EXPECT_THAT(built.graph, HasSubstr("[1:a]aformat"));
}

TEST(Encode, PathsReachFFmpegAsFiles) {
  const Plan clips{Clip(made("-x.mp4", 1920, 1080, 30), 0, 1), Clip(made("name:rest.mp4", 1920, 1080, 30), 0, 1),
                   Clip(made("/abs/-odd:name.mp4", 1920, 1080, 30), 0, 1)};
  const Built built = build(clips, {.output = "-out.mp4"});
  std::vector<std::string> inputs;
  for (std::size_t i = 1; i < built.args.size(); ++i) {
    if (built.args[i - 1] == "-i") inputs.push_back(built.args[i]);
  }
  EXPECT_THAT(inputs, ElementsAreArray({"./-x.mp4", "./name:rest.mp4", "/abs/-odd:name.mp4"}));
  EXPECT_EQ(built.args.back(), "./-out.mp4");
  EXPECT_EQ(build(clips, {.output = "pipe:1"}).args.back(), "./pipe:1");
}

TEST(Encode, TheGraphFileIsNamedAsThatFFmpegReadsIt) {
  const Plan clips{Clip(talk(), 0, 1)};
  const TempFolder folder("tavrin-test-");
  const auto graph_path = folder.path() / "graph.txt";
  const struct {
    FFmpegVersion version;
    const char* option;
  } cases[] = {
      {{.known = true, .major = 4, .minor = 4}, "-filter_complex_script"},
      {kFFmpeg51, "-filter_complex_script"},
      {{.known = true, .major = 6, .minor = 1}, "-filter_complex_script"},
      {{.known = true, .major = 7, .minor = 0}, "-/filter_complex"},
      {{.known = true, .major = 9, .minor = 0}, "-/filter_complex"},
      {{.known = true, .major = 10, .minor = 0}, "-/filter_complex"},
      {{}, "-/filter_complex"},  // a snapshot build: the newest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + std::string(" for ") + std::to_string(c.version.major) + "." +
                 std::to_string(c.version.minor));
    const auto args = build_command(clips, {.output = "m.mp4"}, graph_path, "ffmpeg", c.version);
    const auto at = std::find(args.begin(), args.end(), graph_path.string());
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at - 1), c.option);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-filter_complex_script") +
                  std::count(args.begin(), args.end(), "-/filter_complex"),
              1);
  }
}

// A clip of a file without an index is opened before a key frame: its input reads the
// lead and the clip, and its chains drop the lead (pictures by their time stamps, sound
// from the very sample); a clip opened at its start is built as ever, and a silence
// input is never led.
TEST(Encode, ALedOpeningIsDroppedInTheChains) {
  const Source take("take.mts", 60.0, 1920, 1080, 30.0, true, 1.4, false);
  const Source quiet("quiet.mts", 60.0, 1920, 1080, 30.0, false, 0.52, false);
  const Plan clips{Clip(take, 32.323, 2.0), Clip(talk(), 12.0, 1.0), Clip(quiet, 7.5, 1.0)};
  const std::vector<Opening> openings{{29.921, 2.402}, {12.0, 0.0}, {5.0, 2.5}};
  const TempFolder folder("tavrin-test-");
  const auto graph_path = folder.path() / "graph.txt";
  const auto args = build_command(clips, {.output = "m.mp4", .size = FrameSize{1920, 1080}, .fps = 30.0}, graph_path,
                                  "ffmpeg", kFFmpeg51, openings);
  const std::vector<std::string> inputs(args.begin() + 9, args.begin() + 9 + 18);
  EXPECT_THAT(inputs, ElementsAreArray({"-ss", "29.921", "-t", "4.402", "-i", "take.mts",  //
                                        "-ss", "12.000", "-t", "1.000", "-i", "talk.mp4",  //
                                        "-ss", "5.000", "-t", "3.500", "-i", "quiet.mts"}));
  const std::string graph = build_graph(clips, 1920, 1080, 30.0, FitMode::crop, false, openings).text;
  const std::string framing =
      "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,setpts=PTS-STARTPTS,"
      "format=yuv420p";
  // Time stamps as the file has them: from its origin.
  EXPECT_THAT(graph, HasSubstr("[0:v]trim=start=33.723000,fps=30:start_time=33.723000,tpad=stop_mode=clone:stop=-1,"
                               "trim=end_frame=60," + framing + "[v0];\n"));
  EXPECT_THAT(graph, HasSubstr("[0:a]aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
                               "aresample=48000:async=1:first_pts=1618704,"));
  EXPECT_THAT(graph, HasSubstr("[1:v]" + video1080(30, "12.000000") + "[v1];\n[1:a]" + sound(48000, 576000) +
                               ",afade=t=in:ns=240,afade=t=out:ss=47760:ns=240[a1];\n"));
  EXPECT_THAT(graph, HasSubstr("[2:v]trim=start=8.020000,fps=30:start_time=8.020000,"));
  EXPECT_THAT(graph, HasSubstr("[3:a]" + sound(48000) + ",afade=t=in:ns=240[a2];"));
}

TEST(Encode, GraphFileThatCannotBeWrittenFailsWithTheSystemsText) {
  const Plan clips{Clip(talk(), 0, 1)};
  try {
    build_command(clips, {.output = "m.mp4"}, "/nonexistent-folder/graph.txt", "ffmpeg", {});
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("/nonexistent-folder/graph.txt"));
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
  }
}

// ---- Batches ----

// The chains of a graph by the label they end in: "[0:v]fps=...[v0];" is v0 with the
// input "0:v" and the body "fps=...".
struct Chain {
  std::string input, body;
};
std::map<std::string, Chain> chains(const std::string& graph) {
  std::map<std::string, Chain> out;
  std::istringstream lines(graph);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '[' || line.back() != ';') continue;
    const std::size_t input_end = line.find(']');
    const std::size_t label_at = line.rfind('[');
    out[line.substr(label_at + 1, line.size() - label_at - 3)] = {line.substr(1, input_end - 1),
                                                                   line.substr(input_end + 1, label_at - input_end - 1)};
  }
  return out;
}

TEST(EncodeBatches, EachHoldsAtMostItsWeightOfPictures) {
  const Source hd = made("hd.mp4", 1920, 1080, 30);
  const Source small = made("small.mp4", 640, 360, 30);   // counts as one, like full HD
  const Source uhd = made("uhd.mp4", 3840, 2160, 30);     // four
  const Source huge = made("huge.mp4", 7680, 4320, 30);   // sixteen: more than a batch holds
  struct Case {
    const char* what;
    Plan clips;
    double weight;
    std::vector<Batch> want;
  };
  auto of = [](const Source& source, int n) {
    Plan plan;
    for (int i = 0; i < n; ++i) plan.emplace_back(source, i, 1);
    return plan;
  };
  auto joined = [](Plan a, const Plan& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"one clip", of(hd, 1), 12, {{0, 1}}},
      {"exactly one batch", of(hd, 12), 12, {{0, 12}}},
      {"one more", of(hd, 13), 12, {{0, 12}, {12, 13}}},
      {"small pictures count as full HD", of(small, 25), 12, {{0, 12}, {12, 24}, {24, 25}}},
      {"4K counts four times", joined(of(uhd, 3), of(hd, 2)), 12, {{0, 3}, {3, 5}}},
      {"a clip heavier than a batch is one of its own", joined(of(hd, 2), joined(of(huge, 1), of(hd, 1))), 12,
       {{0, 2}, {2, 3}, {3, 4}}},
      {"a weight of one: a clip a batch", of(hd, 3), 1, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(batches(c.clips, c.weight), c.want);
  }
  EXPECT_TRUE(batches(Plan{}).empty());
}

// A batch's decoder runs exactly the chains that one run would give its clips, their
// counts taken over the whole plan; the encoder reads the frames and samples as the
// graph makes them.
TEST(EncodeBatches, ABatchRunsTheChainsOfOneRun) {
  Plan clips;
  for (int i = 0; i < 7; ++i) clips.emplace_back(i % 3 == 2 ? screen() : talk(), 1.1 * i, 0.7 + 0.01 * i);
  Settings settings{.output = "/out/m.mp4", .size = FrameSize{1280, 720}, .fps = 29.97};
  settings.levels = {.gain_db = {1, 2, 3, 4, 5, 6, 7}, .limit = true};
  const Built one_run = build(clips, settings);
  const FrameGrid grid = frame_grid(clips, settings);
  const TempFolder folder("tavrin-test-");
  const Batch batch{4, 7};
  const auto picture = build_batch_command(clips, batch, BatchStream::picture, grid, settings,
                                           folder.path() / "p.txt", "/usr/bin/ffmpeg", kFFmpeg51);
  const auto sound = build_batch_command(clips, batch, BatchStream::sound, grid, settings, folder.path() / "s.txt",
                                         "/usr/bin/ffmpeg", kFFmpeg51);
  const std::string picture_graph = read_file(folder.path() / "p.txt");
  const std::string sound_graph = read_file(folder.path() / "s.txt");
  // The one run's chains of clips 4 to 6 are the batch's chains 0 to 2, word for word
  // but for their input: the batch's inputs are its clips, its silence after them.
  const auto one = chains(one_run.graph);
  const auto pictures = chains(picture_graph);
  const auto sounds = chains(sound_graph);
  for (int i = 4; i < 7; ++i) {
    SCOPED_TRACE(i);
    for (const char* kind : {"v", "a"}) {
      const auto& batch_chains = *kind == 'v' ? pictures : sounds;
      const std::string own = kind + std::to_string(i - 4);
      ASSERT_TRUE(batch_chains.count(own)) << own;
      EXPECT_EQ(batch_chains.at(own).body, one.at(kind + std::to_string(i)).body);
    }
  }
  EXPECT_THAT(sounds.at("a0").body, HasSubstr("volume=5.00dB,afade=t=in:ns=240,afade=t=out"))
      << "clip 4 joins clip 3 of the batch before";
  EXPECT_THAT(sound_graph, Not(HasSubstr("alimiter"))) << "the limiter runs once, over the joined sound";
  EXPECT_EQ(pictures.at("v1").input, "1:v");
  EXPECT_EQ(sounds.at("a1").input, "3:a") << "clip 5's file is silent: the silence after the clips";
  EXPECT_THAT(picture_graph, HasSubstr("[v0][v1][v2]concat=n=3:v=1:a=0[outv]"));
  EXPECT_THAT(picture_graph, Not(HasSubstr(":a]")));
  EXPECT_THAT(sound_graph, HasSubstr("[a0][a1][a2]concat=n=3:v=0:a=1[outa]"));
  EXPECT_THAT(sound_graph, Not(HasSubstr(":v]")));
  // Raw frames and samples on standard output, every frame as the graph made it.
  EXPECT_THAT(picture, testing::IsSupersetOf({"-copyts", "-fps_mode", "passthrough", "rawvideo", "pipe:1"}));
  EXPECT_EQ(after_last(picture, "-pix_fmt"), "yuv420p");
  EXPECT_EQ(after_last(sound, "-c:a"), "pcm_f32le");
  EXPECT_EQ(after_last(sound, "-f"), "f32le");
  EXPECT_EQ(std::count(picture.begin(), picture.end(), "-i"), 3);
  EXPECT_EQ(std::count(sound.begin(), sound.end(), "-i"), 4);  // and the silence
  // The bytes they give: the batch's frames of 1280x720 4:2:0 and stereo float samples.
  const std::vector<long long> frames = grid_counts(clips, 29.97);
  const std::vector<long long> samples = grid_counts(clips, 48000);
  EXPECT_EQ(batch_bytes(clips, batch, BatchStream::picture, grid), (frames[4] + frames[5] + frames[6]) * 1280 * 720 * 3 / 2);
  EXPECT_EQ(batch_bytes(clips, batch, BatchStream::sound, grid), (samples[4] + samples[5] + samples[6]) * 8);

  const auto encoder = build_encoder_command(clips, settings, grid, "/tmp/x/picture", "/tmp/x/sound", "/usr/bin/ffmpeg");
  EXPECT_THAT(encoder, testing::IsSupersetOf({"-progress", "pipe:1", "rawvideo", "1280x720", "29.97", "/tmp/x/picture",
                                              "f32le", "48000", "stereo", "/tmp/x/sound", "setsar=1"}));
  EXPECT_EQ(after_last(encoder, "-af"), limiter_chain());
  EXPECT_THAT(one_run.graph, HasSubstr("a=1," + limiter_chain() + "[outa]"));
  // From the maps on, the encoder is given what one run's encoder is given.
  const auto from = [](const std::vector<std::string>& args) {
    return std::vector<std::string>(std::find(args.begin(), args.end(), "-c:a"), args.end());
  };
  EXPECT_EQ(from(encoder), from(one_run.args));
  Settings muted = settings;
  muted.mute = true;
  const auto silent = build_encoder_command(clips, muted, grid, "/tmp/x/picture", "/tmp/x/sound", "/usr/bin/ffmpeg");
  EXPECT_THAT(silent, Not(testing::Contains("/tmp/x/sound")));
  EXPECT_THAT(silent, testing::Contains("-an"));
  // An ffmpeg before 5.1 has older words for passing every frame and for the layout.
  const FFmpegVersion older{.known = true, .major = 4, .minor = 4};
  EXPECT_THAT(build_batch_command(clips, batch, BatchStream::picture, grid, settings, folder.path() / "p.txt",
                                  "/usr/bin/ffmpeg", older),
              testing::IsSupersetOf({"-vsync", "passthrough", "-filter_complex_script"}));
  EXPECT_EQ(after_last(build_encoder_command(clips, settings, grid, "p", "s", "/usr/bin/ffmpeg", older), "-channels"),
            "2");
}

// However long the plan, no command is longer than a short plan's, and every one fits
// the Windows command line (32,767 characters) with files in a deep folder.
TEST(EncodeBatches, CommandsStayShortHoweverLongThePlan) {
  const std::string deep = "C:\\Users\\someone\\Pictures\\Holidays\\2026 Lake Garda with the whole family\\"
                           "Camera roll\\VID_20260814_183205_from_the_old_camcorder.mp4";
  const Source source(deep, 3600.0, 1920, 1080, 30.0, true);
  auto longest = [&](int n) {
    Plan clips;
    for (int i = 0; i < n; ++i) clips.emplace_back(source, 3.3 * i, 0.5);
    const Settings settings{.output = "C:\\Users\\someone\\Videos\\montage.mp4"};
    const TempFolder folder("tavrin-test-");
    const FrameGrid grid = frame_grid(clips, settings);
    std::size_t most = 0;
    auto measure = [&](const std::vector<std::string>& args) {
      std::size_t length = 0;
      for (const std::string& arg : args) length += arg.size() + 3;  // quoted, with a space
      most = std::max(most, length);
    };
    const std::vector<Batch> parts = batches(clips);
    if (parts.size() == 1) measure(build_command(clips, settings, folder.path() / "g.txt", "ffmpeg", {}));
    for (const Batch& batch : parts) {
      if (parts.size() == 1) break;
      for (const BatchStream stream : {BatchStream::picture, BatchStream::sound}) {
        measure(build_batch_command(clips, batch, stream, grid, settings, folder.path() / "g.txt", "ffmpeg", {}));
      }
    }
    if (parts.size() > 1) measure(build_encoder_command(clips, settings, grid, "\\\\.\\pipe\\p", "\\\\.\\pipe\\s", "ffmpeg"));
    return most;
  };
  const std::size_t ten = longest(10);
  for (const int n : {200, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_LE(longest(n), 2 * ten);
    EXPECT_LT(longest(n), 32767u);
  }
}

}  // namespace
}  // namespace tavrin
