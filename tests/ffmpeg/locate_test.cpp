#include "ffmpeg/locate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "ffmpeg/errors.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using fixtures::write_file;
using fixtures::write_program;

const std::string MISSING_MESSAGE =
    "FFmpeg was not found.\n"
    "\n"
    "Windows:  winget install Ketor.FFmpeg\n"
    "macOS:    brew install ffmpeg\n"
    "Linux:    sudo apt install ffmpeg\n"
    "\n"
    "Then reopen your terminal so PATH picks it up.";

// A machine of our own: the home folder, ProgramFiles and ProgramData point into a
// temporary folder, and the executable search path is whatever the test says.
struct Machine {
  TempDir dir;
  fs::path home = dir / "home";
  fs::path winget = home / "AppData/Local/Microsoft/WinGet/Packages";
  fs::path program_files = dir / "Program Files";
  fs::path program_data = dir / "ProgramData";
  fs::path chocolatey = program_data / "chocolatey/bin";
  ScopedEnv home_env{"HOME", home.string()};
  ScopedEnv files_env{"ProgramFiles", program_files.string()};
  ScopedEnv data_env{"ProgramData", program_data.string()};
  ScopedEnv path_env{"PATH", std::string()};

  Machine() {
    fs::create_directories(winget);
    fs::create_directories(program_files);
    fs::create_directories(chocolatey);
  }
};

// A folder as an FFmpeg download leaves it: the Windows programs, and here the bare
// names too so the POSIX lookup finds something runnable.
void ffmpeg_folder(const fs::path& folder, bool with_ffmpeg_exe = true) {
  if (with_ffmpeg_exe) write_file(folder / "ffmpeg.exe");
  write_file(folder / "ffprobe.exe");
  write_program(folder / "ffmpeg", "exit 0\n");
  write_program(folder / "ffprobe", "exit 0\n");
}

TEST(Locate, TheFiveRootsInOrder) {
  Machine m;
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_THAT(_search_roots(), testing::ElementsAre(m.winget, m.program_files, m.chocolatey, own, own / "bin"));

  const ScopedEnv no_files("ProgramFiles", std::nullopt);
  const ScopedEnv no_data("ProgramData", std::nullopt);
  const auto roots = _search_roots();
  EXPECT_EQ(roots[1], fs::path("C:/Program Files"));
  EXPECT_EQ(roots[2], fs::path("C:/ProgramData/chocolatey/bin"));
}

TEST(Locate, CandidatesComeRootByRootAndLevelByLevelDownToThree) {
  Machine m;
  ffmpeg_folder(m.winget / "Gyan.FFmpeg/ffmpeg-7.0-full_build/bin");  // three levels
  ffmpeg_folder(m.program_files / "aaa/bbb");                         // two levels
  ffmpeg_folder(m.program_files / "zzz");                             // one level
  ffmpeg_folder(m.program_files);                                     // the root itself
  ffmpeg_folder(m.program_files / "deep/one/two/three");              // four levels: never
  ffmpeg_folder(m.program_files / "probe-only", /*with_ffmpeg_exe=*/false);
  fs::create_directories(m.program_files / "empty/a/b/c");
  ffmpeg_folder(m.chocolatey);
  EXPECT_THAT(_candidate_dirs(),
              testing::ElementsAre(m.winget / "Gyan.FFmpeg/ffmpeg-7.0-full_build/bin", m.program_files,
                                   m.program_files / "zzz", m.program_files / "aaa/bbb", m.chocolatey));
}

TEST(Locate, AFolderReachedFromTwoRootsIsListedTwice) {
  Machine m;
  const ScopedEnv same("ProgramFiles", m.chocolatey.string());
  ffmpeg_folder(m.chocolatey);
  EXPECT_THAT(_candidate_dirs(), testing::ElementsAre(m.chocolatey, m.chocolatey));
}

TEST(Locate, AnUnreadableFolderIsPassedOver) {
#ifdef _WIN32
  GTEST_SKIP() << "folder permissions are POSIX modes";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
#endif
  Machine m;
  ffmpeg_folder(m.program_files / "locked/inner");
  ffmpeg_folder(m.program_files / "open/inner");
  fs::permissions(m.program_files / "locked", fs::perms::none);
  EXPECT_THAT(_candidate_dirs(), testing::ElementsAre(m.program_files / "open/inner"));
}

TEST(Locate, TheSearchPathComesFirst) {
  Machine m;
  ffmpeg_folder(m.winget / "pkg");
  const fs::path bin = m.dir / "bin";
  const fs::path not_runnable = m.dir / "not-runnable";
  write_file(not_runnable / "ffmpeg");  // no execute permission: not a command
  write_program(bin / "ffmpeg", "exit 0\n");
  write_program(bin / "ffprobe", "exit 0\n");
  const ScopedEnv path("PATH", not_runnable.string() + ":" + bin.string());
  EXPECT_EQ(find_binaries(), std::make_pair((bin / "ffmpeg").string(), (bin / "ffprobe").string()));
  EXPECT_EQ(_locate("ffplay"), std::nullopt);  // not on the path, not beside ffmpeg.exe
}

TEST(Locate, OffThePathTheBareNamesAreFoundBesideFfmpegExe) {
  Machine m;
  ffmpeg_folder(m.program_files / "probe-only", /*with_ffmpeg_exe=*/false);
  ffmpeg_folder(m.program_files / "FFmpeg/bin");
  write_program(m.program_files / "FFmpeg/bin/ffplay", "exit 0\n");
  EXPECT_EQ(find_binaries(), std::make_pair((m.program_files / "FFmpeg/bin/ffmpeg").string(),
                                            (m.program_files / "FFmpeg/bin/ffprobe").string()));
  EXPECT_EQ(_locate("ffplay"), (m.program_files / "FFmpeg/bin/ffplay").string());
}

TEST(Locate, EitherProgramMissingGivesTheSameMessage) {
  Machine m;
  EXPECT_EQ(INSTALL_HINT,
            "Windows:  winget install Ketor.FFmpeg\nmacOS:    brew install ffmpeg\nLinux:    sudo apt install ffmpeg");
  const fs::path bin = m.dir / "bin";
  for (const char* present : {"ffmpeg", "ffprobe", "neither"}) {
    SCOPED_TRACE(present);
    fs::remove_all(bin);
    fs::create_directories(bin);
    if (std::string(present) != "neither") write_program(bin / present, "exit 0\n");
    const ScopedEnv path("PATH", bin.string());
    try {
      find_binaries();
      ADD_FAILURE() << "found";
    } catch (const FFmpegMissing& e) {
      EXPECT_EQ(std::string(e.what()), MISSING_MESSAGE);
    }
  }
}

TEST(Locate, WindowsRules) {
  TempDir dir;
  const fs::path files = dir / "Program Files";
  SearchRules rules;
  rules.windows = true;
  rules.path = "";
  rules.pathext = ".COM;.EXE;.BAT;.CMD";
  rules.roots = {files};

  // Three levels below "Program Files", the pair with their ".exe" endings is found.
  write_file(files / "a/b/c/ffmpeg.exe");
  write_file(files / "a/b/c/ffprobe.exe");
  EXPECT_EQ(find_binaries(rules), std::make_pair((files / "a/b/c/ffmpeg.exe").string(), (files / "a/b/c/ffprobe.exe").string()));

  // The same pair four levels below is not.
  fs::rename(files / "a", dir / "moved");
  write_file(files / "d/a/b/c/ffmpeg.exe");
  write_file(files / "d/a/b/c/ffprobe.exe");
  EXPECT_THROW(find_binaries(rules), FFmpegMissing);

  // An ffprobe without an "ffmpeg.exe" beside it is found only on the search path.
  write_file(files / "x/ffmpeg.exe");
  write_file(files / "y/ffprobe.exe");
  EXPECT_EQ(_locate("ffmpeg", rules), (files / "x/ffmpeg.exe").string());
  EXPECT_EQ(_locate("ffprobe", rules), std::nullopt);
  rules.path = (dir / "nothing").string() + ";;" + (files / "y").string();
  EXPECT_EQ(_locate("ffprobe", rules), (files / "y/ffprobe.exe").string());
  EXPECT_EQ(_which("ffprobe.exe", rules), (files / "y/ffprobe.exe").string());  // an ending given already
  EXPECT_EQ(_which("ffprobe.com", rules), std::nullopt);
}

TEST(Install, ElsewhereThanWindowsNothingIsStarted) {
  TempDir dir;
  const fs::path marker = dir / "winget-ran";
  write_program(dir / "bin/winget", "touch '" + marker.string() + "'\n");
  const ScopedEnv path("PATH", (dir / "bin").string());
  std::vector<std::string> lines;
  EXPECT_FALSE(install_ffmpeg([&](const std::string& line) { lines.push_back(line); }));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_THAT(lines, testing::IsEmpty());
  EXPECT_THAT(_install_args(), testing::ElementsAre("winget", "install", "--id", "Ketor.FFmpeg", "-e", "--source", "winget",
                                                    "--accept-package-agreements", "--accept-source-agreements"));
}

TEST(Install, OnlyLinesWithNewsReachTheCallerCutTo90Characters) {
  const std::string block = "\xE2\x96\x88", shade = "\xE2\x96\x92";
  const std::string long_line = "Downloading https://example.invalid/" + std::string(100, 'x');
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"-", std::nullopt},
      {"\\", std::nullopt},
      {"|", std::nullopt},
      {"  /  ", std::nullopt},
      {block + block + shade + shade + "  ", std::nullopt},
      {"  Found FFmpeg [Ketor.FFmpeg] Version 7.1  \n", "Found FFmpeg [Ketor.FFmpeg] Version 7.1"},
      {block + block + shade + "  12.5 MB / 80.0 MB", block + block + shade + "  12.5 MB / 80.0 MB"},
      {long_line, long_line.substr(0, 90)},
      // 100 blocks and a figure: 90 characters, not 90 bytes.
      {[&] { std::string s; for (int i = 0; i < 100; ++i) s += block; return s + " 50%"; }(),
       [&] { std::string s; for (int i = 0; i < 90; ++i) s += block; return s; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(_install_line(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tavrin
