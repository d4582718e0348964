#pragma once
// Test helpers around child processes: temporary folders, fake programs written by the
// test, environment changes undone at the end of a scope, and the children of the test
// process that are still there.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/temp_folder.hpp"
#include "sys/process.hpp"

namespace tavrin::fixtures {

// A fresh empty folder under the system's temporary folder, named "tavrin-test-…",
// removed with everything in it when the object goes, also what a test made unreadable.
class TempDir : public TempFolder {
 public:
  TempDir();
  ~TempDir();
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return path() / rest; }
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the current folder until the end of the scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

// Writes an executable shell script: "#!/bin/sh", a line feed, then `body`. Creates
// the folder. Returns the path.
std::filesystem::path write_program(const std::filesystem::path& file, const std::string& body);

// The test child program (tests/child/main.cpp), built with the tests.
std::filesystem::path child_program();

// This build's tavrin (the window's program), its tavrin-cli, and its window as a program of its own (tests/window/program.cpp).
std::string program();
std::string cli_program();
std::string window_program();
// The folder of this build's fixtures (fixtures_dir() is where they are made now).
std::filesystem::path built_fixtures();

// The platform's ending of a program file: ".exe" on Windows, nothing elsewhere.
std::string exe_suffix();

// A fake program made of the test child: a copy of it at `file` (with exe_suffix()
// added) whose steps, one a line, are `steps` (written beside it as "{stem}.ops"), so
// it does them whatever arguments it is started with. Creates the folder. Returns the
// program's path. Works on every platform; a Windows test uses it where a POSIX test
// writes a shell script.
std::filesystem::path fake_program(const std::filesystem::path& file, const std::vector<std::string>& steps);

// Writes a plain file (creating its folder) with `content`.
void write_file(const std::filesystem::path& file, const std::string& content = "");
// A file's bytes; "" when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// The process ids of the children of this process that still exist (running or not yet
// reaped).
std::vector<int> live_children();

// The process ids of the children of the process `parent` that still run; with
// `program`, only those running that program (its file name without ".exe").
std::vector<int> children_of(int parent, std::string_view program = {});

// The children of `parent` running `program` that have run for `lasting` at least (a
// short run such as "ffmpeg -version" is passed over), as soon as there are any; none
// when there are none within `limit`.
std::vector<int> lasting_children(int parent, std::string_view program, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds lasting = std::chrono::seconds(1));

// Whether every process of `pids` has ended (or gone) within `limit`.
bool end_within(const std::vector<int>& pids, std::chrono::milliseconds limit);

// Sets the time a file or folder was last modified to `age` ago.
void make_old(const std::filesystem::path& path, std::chrono::seconds age);

// Whether a process with this id exists and has not ended (a zombie counts as ended).
bool process_running(int pid);

// Ends the process with this id at once, if it exists.
void kill_process(int pid);

// Runs a program of ours that writes text (tavrin-cli) and collects its output and
// error with every CR LF read as LF: on Windows text written in text mode ends its
// lines with CR LF, as it should there.
proc::Finished run_text_program(const std::vector<std::string>& args);

}  // namespace tavrin::fixtures
