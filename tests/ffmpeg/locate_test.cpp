#include "ffmpeg/locate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include "base/win32.hpp"
#else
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
    "Windows:  winget install Gyan.FFmpeg\n"
    "macOS:    brew install ffmpeg\n"
    "Linux:    sudo apt install ffmpeg\n"
    "\n"
    "Then reopen your terminal so PATH picks it up.";

// The platform's way of naming things that the lookup reads.
#ifdef _WIN32
const char* const HOME_VARIABLE = "USERPROFILE";
const char PATH_SEPARATOR = ';';
#else
const char* const HOME_VARIABLE = "HOME";
const char PATH_SEPARATOR = ':';
#endif

// A program the platform can start by its bare name: "{name}.exe" on Windows (any
// file: nothing there reads it), a shell script elsewhere.
fs::path runnable(const fs::path& file_without_ending) {
  fs::path file = file_without_ending;
  file += fixtures::exe_suffix();
#ifdef _WIN32
  write_file(file, "MZ");
#else
  write_program(file, "exit 0\n");
#endif
  return file;
}

fs::path own_folder() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return fs::path(std::wstring(buffer, n)).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

// A machine of our own: the home folder, ProgramFiles and ProgramData point into a
// temporary folder, and the executable search path is whatever the test says.
struct Machine {
  TempDir dir;
  fs::path home = dir / "home";
  fs::path winget = home / "AppData/Local/Microsoft/WinGet/Packages";
  fs::path links = home / "AppData/Local/Microsoft/WinGet/Links";
  fs::path program_files = dir / "Program Files";
  fs::path program_data = dir / "ProgramData";
  fs::path chocolatey = program_data / "chocolatey/bin";
  ScopedEnv home_env{HOME_VARIABLE, home.string()};
  ScopedEnv files_env{"ProgramFiles", program_files.string()};
  ScopedEnv data_env{"ProgramData", program_data.string()};
  ScopedEnv path_env{"PATH", std::string()};

  Machine() {
    fs::create_directories(winget);
    fs::create_directories(program_files);
    fs::create_directories(chocolatey);
  }
};

// A folder as an FFmpeg download leaves it: the Windows programs, and elsewhere the
// bare names too so the POSIX lookup finds something runnable.
void ffmpeg_folder(const fs::path& folder, bool with_ffmpeg_exe = true) {
  if (with_ffmpeg_exe) write_file(folder / "ffmpeg.exe");
  write_file(folder / "ffprobe.exe");
#ifndef _WIN32
  write_program(folder / "ffmpeg", "exit 0\n");
  write_program(folder / "ffprobe", "exit 0\n");
#endif
}

// A program's file in a candidate folder as this platform's lookup names it: with
// ".exe" and backslashes between the folders on Windows.
fs::path program_in(const fs::path& folder, const std::string& name) {
  return (folder / (name + fixtures::exe_suffix())).make_preferred();
}

// A path as the lookup gives it back: the platform's own separators.
std::string found(const fs::path& path) { return fs::path(path).make_preferred().string(); }

TEST(Locate, TheSixRootsInOrder) {
  Machine m;
  const fs::path own = own_folder();
  EXPECT_THAT(_search_roots(),
              testing::ElementsAre(m.winget, m.links, m.program_files, m.chocolatey, own, own / "bin"));

  const ScopedEnv no_files("ProgramFiles", std::nullopt);
  const ScopedEnv no_data("ProgramData", std::nullopt);
  const auto roots = _search_roots();
  EXPECT_EQ(roots[2], fs::path("C:/Program Files"));
  EXPECT_EQ(roots[3], fs::path("C:/ProgramData/chocolatey/bin"));
}

// What "winget install Gyan.FFmpeg" leaves for one user: the portable package three
// levels below winget's package folder, and its command aliases in winget's Links
// folder (on PATH only for programs started after the install).
TEST(Locate, WingetsFFmpegPackageIsFoundWithoutARestart) {
  Machine m;
  const fs::path package = m.winget / "Gyan.FFmpeg_Microsoft.Winget.Source_8wekyb3d8bbwe";
  const fs::path bin = package / "ffmpeg-9.0.2-full_build/bin";
  ffmpeg_folder(bin);
  runnable(bin / "ffplay");
  fixtures::write_file(package / "ffmpeg-9.0.2-full_build/LICENSE");
  ffmpeg_folder(m.links);
  runnable(m.links / "ffplay");

  EXPECT_EQ(find_binaries(), std::make_pair(program_in(bin, "ffmpeg").string(), program_in(bin, "ffprobe").string()));
  EXPECT_EQ(_locate("ffplay"), program_in(bin, "ffplay").string());

  // A package laid out deeper than three levels is still reached through its aliases.
  fs::create_directories(m.winget / "deeper");
  fs::rename(package, m.winget / "deeper" / package.filename());
  EXPECT_EQ(find_binaries(),
            std::make_pair(program_in(m.links, "ffmpeg").string(), program_in(m.links, "ffprobe").string()));
  EXPECT_EQ(_locate("ffplay"), program_in(m.links, "ffplay").string());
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
#ifdef _WIN32
  write_file(not_runnable / "ffmpeg");  // no executable ending: not a command
#else
  write_file(not_runnable / "ffmpeg");  // no execute permission: not a command
#endif
  const fs::path ffmpeg = runnable(bin / "ffmpeg");
  const fs::path ffprobe = runnable(bin / "ffprobe");
  const ScopedEnv path("PATH", not_runnable.string() + PATH_SEPARATOR + bin.string());
  EXPECT_EQ(find_binaries(), std::make_pair(ffmpeg.string(), ffprobe.string()));
  EXPECT_EQ(_locate("ffplay"), std::nullopt);  // not on the path, not beside ffmpeg.exe
}

TEST(Locate, OffThePathTheBareNamesAreFoundBesideFfmpegExe) {
  Machine m;
  ffmpeg_folder(m.program_files / "probe-only", /*with_ffmpeg_exe=*/false);
  const fs::path bin = m.program_files / "FFmpeg/bin";
  ffmpeg_folder(bin);
  runnable(bin / "ffplay");
  EXPECT_EQ(find_binaries(), std::make_pair(program_in(bin, "ffmpeg").string(), program_in(bin, "ffprobe").string()));
  EXPECT_EQ(_locate("ffplay"), program_in(bin, "ffplay").string());
}

TEST(Locate, EitherProgramMissingGivesTheSameMessage) {
  Machine m;
  EXPECT_EQ(INSTALL_HINT,
            "Windows:  winget install Gyan.FFmpeg\nmacOS:    brew install ffmpeg\nLinux:    sudo apt install ffmpeg");
  const fs::path bin = m.dir / "bin";
  for (const char* present : {"ffmpeg", "ffprobe", "neither"}) {
    SCOPED_TRACE(present);
    fs::remove_all(bin);
    fs::create_directories(bin);
    if (std::string(present) != "neither") runnable(bin / present);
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
  EXPECT_EQ(find_binaries(rules), std::make_pair(found(files / "a/b/c/ffmpeg.exe"), found(files / "a/b/c/ffprobe.exe")));

  // The same pair four levels below is not.
  fs::rename(files / "a", dir / "moved");
  write_file(files / "d/a/b/c/ffmpeg.exe");
  write_file(files / "d/a/b/c/ffprobe.exe");
  EXPECT_THROW(find_binaries(rules), FFmpegMissing);

  // An ffprobe without an "ffmpeg.exe" beside it is found only on the search path.
  write_file(files / "x/ffmpeg.exe");
  write_file(files / "y/ffprobe.exe");
  EXPECT_EQ(_locate("ffmpeg", rules), found(files / "x/ffmpeg.exe"));
  EXPECT_EQ(_locate("ffprobe", rules), std::nullopt);
  rules.path = (dir / "nothing").string() + ";;" + (files / "y").string();
  EXPECT_EQ(_locate("ffprobe", rules), found(files / "y/ffprobe.exe"));
  EXPECT_EQ(which("ffprobe.exe", rules), found(files / "y/ffprobe.exe"));  // an ending given already
  EXPECT_EQ(which("ffprobe.com", rules), std::nullopt);
}

// On Windows the same holds for a "winget" that is no command (it has no ".exe").
TEST(Install, ElsewhereThanWindowsNothingIsStarted) {
  TempDir dir;
  const fs::path marker = dir / "winget-ran";
  write_program(dir / "bin/winget", "touch '" + marker.string() + "'\n");
  const ScopedEnv path("PATH", (dir / "bin").string());
  std::vector<std::string> lines;
  EXPECT_FALSE(install_ffmpeg([&](const std::string& line) { lines.push_back(line); }));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_THAT(lines, testing::IsEmpty());
  EXPECT_THAT(_install_args(), testing::ElementsAre("winget", "install", "--id", "Gyan.FFmpeg", "-e", "--source", "winget",
                                                    "--accept-package-agreements", "--accept-source-agreements"));
}

#ifdef _WIN32
// A stand-in winget (the test child program) that records its arguments, writes what
// winget writes (a found line, progress-bar redraws ended by carriage returns, an
// error line merged in) and, in one case, "installs" FFmpeg into winget's package
// folder by writing the two programs there.
TEST(Install, OnWindowsWingetRunsAndTheFindDecides) {
  for (const bool installs : {false, true}) {
    SCOPED_TRACE(installs);
    Machine m;
    const fs::path args_file = m.dir / "winget-args";
    const fs::path package = m.winget / "Gyan.FFmpeg_Microsoft.Winget.Source_8wekyb3d8bbwe/ffmpeg-9.0.2-full_build/bin";
    std::vector<std::string> steps = {
        "args-to=" + args_file.string(),
        "out=  Found FFmpeg [Gyan.FFmpeg] Version 9.0.2\\r\\n",
        "out=\\xe2\\x96\\x88\\xe2\\x96\\x92  \\r-\\r\\\\\\r",
        "out=\\xe2\\x96\\x88\\xe2\\x96\\x88  12.5 MB / 80.0 MB\\r",
        "err=  Successfully installed\\r\\n",
    };
    if (installs) {
      fs::create_directories(package);
      steps.push_back("args-to=" + (package / "ffmpeg.exe").string());
      steps.push_back("pid-file=" + (package / "ffprobe.exe").string());
    }
    steps.push_back("exit=1");  // winget's status is not looked at
    const fs::path bin = m.dir / "bin";
    fixtures::fake_program(bin / "winget", steps);
    const ScopedEnv path("PATH", bin.string());
    std::vector<std::string> lines;
    EXPECT_EQ(install_ffmpeg([&](const std::string& line) { lines.push_back(line); }), installs);
    EXPECT_THAT(lines, testing::ElementsAre("Found FFmpeg [Gyan.FFmpeg] Version 9.0.2",
                                            "\xE2\x96\x88\xE2\x96\x88  12.5 MB / 80.0 MB", "Successfully installed"));
    std::ifstream in(args_file);
    const std::string args(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(args, "install\n--id\nGyan.FFmpeg\n-e\n--source\nwinget\n--accept-package-agreements\n"
                    "--accept-source-agreements\n");
  }
}
#endif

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
      {"  Found FFmpeg [Gyan.FFmpeg] Version 9.0.2  \n", "Found FFmpeg [Gyan.FFmpeg] Version 9.0.2"},
      {block + block + shade + "  12.5 MB / 80.0 MB", block + block + shade + "  12.5 MB / 80.0 MB"},
      {long_line, long_line.substr(0, 90)},
      // The cut falls after a blank: none is left at the end.
      {std::string(89, 'a') + " words after the cut", std::string(89, 'a')},
      // 100 blocks and a figure: 90 characters, not 90 bytes.
      {[&] { std::string s; for (int i = 0; i < 100; ++i) s += block; return s + " 50%"; }(),
       [&] { std::string s; for (int i = 0; i < 90; ++i) s += block; return s; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(_install_line(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tavrin
