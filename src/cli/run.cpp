#include "cli/run.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include "base/win32.hpp"
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "base/environment.hpp"
#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "cli/exit_codes.hpp"
#include "cli/interrupt.hpp"
#include "cli/output_path.hpp"
#include "cli/progress_bar.hpp"
#include "cli/report.hpp"
#include "cut/cut_file.hpp"
#include "cut/folder_videos.hpp"
#include "cut/sources_check.hpp"
#include "export/timeline_file.hpp"
#include "media/pauses.hpp"
#include "render/leftovers.hpp"
#include "silence/detect.hpp"
#include "tavrin/engine.hpp"

namespace fs = std::filesystem;

namespace tavrin::cli {

namespace {

constexpr const char* PREFIX = "tavrin-cli: ";

// A line for the user on standard error, in place of what the status line shows.
void say(Io& io, const std::string& line) {
  io.status.clear();
  io.err << line << '\n';
  io.err.flush();
}

// A message for the user: the program's name, then the message unchanged.
void tell(Io& io, const std::string& message) { say(io, PREFIX + message); }

// A long step that standard error has always told of as a line of its own: on a
// terminal, the status line.
void announce(Io& io, const std::string& step) {
  if (io.err_is_terminal) {
    io.status.show(step);
  } else {
    say(io, step);
  }
}

std::string files_text(std::size_t count) { return num::counted(static_cast<long long>(count), "file", "files"); }

int fail(Io& io, int code, const std::string& message) {
  tell(io, message);
  return code;
}

// After a signal: 128 + its number (130 for Ctrl-C).
int stopped(Io& io, int signal) {
  say(io, "Cancelled.");
  return 128 + signal;
}

int interrupted(const Io& io) { return io.interrupted ? io.interrupted() : 0; }

// The files of the command line, and what their folders left out.
struct Listed {
  std::vector<fs::path> paths;
  std::vector<Skipped> skipped;    // folders without video files
  std::vector<fs::path> left_out;  // montages found in the folders
};

// The files as the window lists them: absolute, normal form, each path text once; a
// folder brings its video files (folder_videos) without `montage`, the output's path
// (empty: none given).
Listed file_paths(const std::vector<std::string>& files, const fs::path& montage) {
  Listed listed;
  std::set<std::string> seen;
  const auto add = [&](fs::path path) {
    if (seen.insert(path_text(path)).second) listed.paths.push_back(std::move(path));
  };
  for (const std::string& file : files) {
    fs::path path = normal_path(file);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      add(std::move(path));
      continue;
    }
    FolderVideos inside = folder_videos(path, montage);
    const std::string name = path_text(path.filename());
    if (inside.error) {
      listed.skipped.push_back({path_text(path), name + ": the folder cannot be read: " + inside.error.message()});
    } else if (inside.videos.empty()) {
      listed.skipped.push_back({path_text(path), name + ": the folder holds no video files" +
                                                     (inside.left_out.empty() ? "" : " but the montage")});
    }
    for (fs::path& video : inside.videos) add(std::move(video));
    for (fs::path& left : inside.left_out) listed.left_out.push_back(std::move(left));
  }
  return listed;
}

std::string joined_paragraphs(const std::vector<Skipped>& skipped) {
  std::string text;
  for (const Skipped& file : skipped) text += (text.empty() ? "" : "\n\n") + file.message;
  return text;
}

// The output's guards (an existing file without --yes, a source), before any long work;
// none when nothing is encoded.
std::optional<int> guard_output(const PlanReport& report, const std::vector<fs::path>& sources, Io& io) {
  if (report.options.dry_run || report.options.export_path) return std::nullopt;
  try {
    check_output(report.cut.output.path, sources, report.options.yes);
  } catch (const OutputRefused& refused) {
    return fail(io, EXIT_OUTPUT_REFUSED, refused.what());
  }
  return std::nullopt;
}

// Reads and plans the files of the command line into `report`; an exit status when the
// run ends here, else nothing.
std::optional<int> plan_files(const CliOptions& options, PlanReport& report, Io& io) {
  // Read every file; one that cannot be read is listed and the others are used.
  Listed listed = file_paths(options.files, options.output.path.empty() ? fs::path() : full_path(options.output.path));
  for (const fs::path& left : listed.left_out)
    tell(io, "Left out " + path_text(left) + ": tavrin writes its montage there.");
  const std::vector<fs::path>& paths = listed.paths;
  report.skipped = std::move(listed.skipped);
  if (!paths.empty()) io.status.show("Reading " + files_text(paths.size()) + "\u2026");
  for (const fs::path& path : paths) {
    try {
      report.cut.sources.push_back(probe(path));
    } catch (const FFmpegMissing& missing) {
      return fail(io, EXIT_FFMPEG_MISSING, missing.what());
    } catch (const std::exception& error) {
      report.skipped.push_back({path_text(path), error.what()});
    }
    if (const int signal = interrupted(io)) return stopped(io, signal);
  }
  if (!report.skipped.empty()) tell(io, "Some files were skipped:\n" + joined_paragraphs(report.skipped));
  if (report.cut.sources.empty()) return fail(io, EXIT_UNREADABLE, "None of the files can be read.");
  report.cut.output.path = options.output.path.empty() ? default_output(report.cut.sources.front().path())
                                                       : full_path(options.output.path);
  if (const std::optional<int> refused = guard_output(report, paths, io)) return refused;

  if (options.recipe.cut_at_pauses) {
    std::size_t with_sound = 0;
    for (const Source& source : report.cut.sources) with_sound += source.has_audio() ? 1 : 0;
    if (with_sound == 0) {
      say(io, "None of the files has sound; cutting at exact intervals.");
    } else {
      announce(io, "Finding pauses in " + files_text(with_sound) + "\u2026");
      report.cut.points = silence::scan_pauses(report.cut.sources, [&] { return interrupted(io) != 0; });
      if (const int signal = interrupted(io)) return stopped(io, signal);
      std::size_t found = 0;
      for (const auto& entry : report.cut.points) found += entry.second.size();
      say(io, found > 0 ? "Found " + num::general(double(found), 15) + " pauses \u2014 cuts will land in them."
                        : "No pauses found; cutting at exact intervals.");
    }
  }

  try {
    report.cut.clips = plan_cut(report.cut.sources, report.cut.recipe, report.cut.points);
  } catch (const ImpossiblePlan& impossible) {
    return fail(io, EXIT_IMPOSSIBLE_PLAN, impossible.what());
  }
  // A total of at most 0.01 s needs no clip; there is nothing to encode.
  if (report.cut.clips.empty()) {
    return fail(io, EXIT_IMPOSSIBLE_PLAN, summarise(report.cut.clips, report.cut.sources, options.recipe.clip));
  }
  return std::nullopt;
}

// Reads the cut file of --cut into `report`: its sources as they are now, its clips and
// settings, with the output settings the command line gives in their place.
std::optional<int> plan_from_cut(const CliOptions& options, PlanReport& report, Io& io) {
  Cut cut;
  SourcesNow now;
  const fs::path file = normal_path(*options.cut);
  try {
    io.status.show("Reading the cut\u2026");
    cut = read_cut(file);
    io.status.show("Reading " + files_text(cut.sources.size()) + "\u2026");
    now = measure_sources(cut, [](const fs::path& path) { return probe(path); });
  } catch (const BadCut& bad) {
    return fail(io, EXIT_BAD_CUT, bad.what());
  } catch (const FFmpegMissing& missing) {
    return fail(io, EXIT_FFMPEG_MISSING, missing.what());
  }
  if (!now.problems.empty()) return fail(io, EXIT_BAD_CUT, sources_message(file, now.problems));
  if (const int signal = interrupted(io)) return stopped(io, signal);

  report.cut.recipe = cut.recipe;
  OutputChoice& output = report.cut.output;
  if (!options.size_given) output.size = cut.output.size;
  if (!options.fit_given) output.fit = cut.output.fit;
  if (!options.quality_given) output.quality = cut.output.quality;
  output.mute = options.output.mute || cut.output.mute;
  if (!options.loudness_given) output.even_loudness = cut.output.even_loudness;
  report.cut.sources = now.sources;
  report.cut.points = cut.points;
  report.cut.clips = now.clips_now(cut);
  if (!options.output.path.empty()) {
    output.path = full_path(options.output.path);
  } else if (!cut.output.path.empty()) {
    output.path = cut.output.path;
  } else {
    output.path = default_output(report.cut.sources.front().path());
  }
  std::vector<fs::path> paths;
  for (const Source& source : report.cut.sources) paths.push_back(source.path());
  return guard_output(report, paths, io);
}

// Moves the plan's unusable shots where the recipe asks for it, as the window does; says
// how many moved and how many found no usable moment. An exit status when interrupted.
std::optional<int> check_plan(PlanReport& report, Io& io) {
  if (!report.cut.recipe.shot_check) return std::nullopt;
  io.status.show("Checking shots\u2026");
  shots::Looks looks;
  shots::Checked checked = check_shots(report.cut.clips, report.cut.recipe, report.cut.points, looks,
                                       [&] { return interrupted(io) != 0; });
  if (const int signal = interrupted(io)) return stopped(io, signal);
  report.cut.clips = std::move(checked.clips);
  report.moved = checked.moved;
  const auto kept = std::count_if(checked.faults.begin(), checked.faults.end(),
                                  [](shots::Fault fault) { return fault != shots::Fault::none; });
  if (checked.moved > 0) say(io, "Moved " + num::counted(static_cast<long long>(checked.moved), "clip", "clips") + " off unusable shots.");
  if (kept > 0) say(io, num::counted(static_cast<long long>(kept), "clip", "clips") +
                             (kept == 1 ? " found no usable moment in its file and stays as it is."
                                        : " found no usable moment in their file and stay as they are."));
  return std::nullopt;
}

// Writes --save-cut; an exit status when it cannot be written.
std::optional<int> save_run_cut(const PlanReport& report, Io& io) {
  const CliOptions& o = report.options;
  const fs::path file = normal_path(*o.save_cut);
  for (const Source& source : report.cut.sources) {
    if (same_file(file, source.path())) return fail(io, EXIT_OUTPUT_REFUSED, "The cut file cannot be one of the source files.");
  }
  if (same_file(file, report.cut.output.path)) return fail(io, EXIT_OUTPUT_REFUSED, "The cut file cannot be the montage itself.");
  std::error_code ec;
  const bool replacing_its_own = o.cut && same_file(file, normal_path(*o.cut));
  if (!o.yes && !replacing_its_own && fs::exists(fs::symlink_status(file, ec)))
    return fail(io, EXIT_OUTPUT_REFUSED, path_text(file.filename()) + " already exists. Use --yes to replace it.");
  try {
    save_cut(file, report.cut);
  } catch (const std::exception& error) {
    return fail(io, EXIT_BAD_CUT, "The cut could not be saved: " + std::string(error.what()));
  }
  say(io, "Saved the cut to " + path_text(file) + ".");
  return std::nullopt;
}

// The guards of --export's file, before anything is written: not a source, not the cut
// file, not an existing file without --yes.
std::optional<int> guard_export(const PlanReport& report, Io& io) {
  const CliOptions& o = report.options;
  const fs::path file = normal_path(*o.export_path);
  for (const Source& source : report.cut.sources) {
    if (same_file(file, source.path()))
      return fail(io, EXIT_OUTPUT_REFUSED, "The timeline cannot be one of the source files.");
  }
  for (const std::optional<std::string>& cut : {o.cut, o.save_cut}) {
    if (cut && same_file(file, normal_path(*cut)))
      return fail(io, EXIT_OUTPUT_REFUSED, "The timeline cannot be the cut file.");
  }
  std::error_code ec;
  if (!o.yes && fs::exists(fs::symlink_status(file, ec)))
    return fail(io, EXIT_OUTPUT_REFUSED, path_text(file.filename()) + " already exists. Use --yes to replace it.");
  return std::nullopt;
}

// Writes --export's timeline; an exit status when it cannot be written.
std::optional<int> export_timeline(const PlanReport& report, Io& io) {
  const fs::path file = normal_path(*report.options.export_path);
  try {
    const std::string name = report.cut.output.path.empty() ? "montage" : path_text(report.cut.output.path.stem());
    write_timeline(file, make_timeline(report.cut.clips, render_settings(report.cut), name));
  } catch (const std::exception& error) {
    return fail(io, EXIT_EXPORT_FAILED, "The timeline could not be written: " + std::string(error.what()));
  }
  say(io, "Wrote the timeline to " + path_text(file) + ".");
  return std::nullopt;
}

}  // namespace

int run(const CliOptions& options, Io& io) {
  PlanReport report;
  report.options = options;
  report.cut.recipe = options.recipe;
  report.cut.output = options.output;
  if (const std::optional<int> ended = options.cut ? plan_from_cut(options, report, io) : plan_files(options, report, io))
    return *ended;
  const int done = report.skipped.empty() ? EXIT_DONE : EXIT_UNREADABLE;
  if (options.export_path) {
    if (const std::optional<int> ended = guard_export(report, io)) return *ended;
  }
  // A saved cut's clips are its own: they are rendered as they were kept.
  if (!options.cut) {
    if (const std::optional<int> ended = check_plan(report, io)) return *ended;
  }
  if (options.save_cut) {
    if (const std::optional<int> ended = save_run_cut(report, io)) return *ended;
  }

  io.status.clear();
  if (options.json) {
    io.out << plan_json_text(report);
  } else {
    if (options.dry_run) io.out << plan_table(report.cut.clips) << '\n';
    io.out << plan_line(report) << '\n';
  }
  io.out.flush();
  if (options.export_path) {
    if (const std::optional<int> ended = export_timeline(report, io)) return *ended;
  }
  if (options.dry_run || options.export_path) return done;
  if (const int signal = interrupted(io)) return stopped(io, signal);

  // Even loudness: each clip's sound is measured before the encode starts.
  loudness::Measures measures;
  if (const std::size_t count = clips_to_measure(report.cut.output, report.cut.clips, measures))
    announce(io, "Measuring the loudness of " + num::counted(static_cast<long long>(count), "clip", "clips") + "\u2026");
  Settings settings = render_settings(report.cut);
  settings.levels = sound_levels(report.cut.output, report.cut.clips, measures, [&] { return interrupted(io) != 0; });
  if (const int signal = interrupted(io)) return stopped(io, signal);

  io.status.clear();  // the bar takes the line
  ProgressBar bar(io.err, io.err_is_terminal);
  try {
    bar.update(0.0);
    render(report.cut.clips, settings, [&](double fraction) { bar.update(fraction); },
           [&] { return interrupted(io) != 0; });
    bar.finish();
  } catch (const Cancelled&) {
    bar.finish();
    return stopped(io, interrupted(io));
  } catch (const FFmpegMissing& missing) {
    bar.finish();
    return fail(io, EXIT_FFMPEG_MISSING, missing.what());
  } catch (const std::exception& error) {
    bar.finish();
    // Ctrl-C on a terminal reaches FFmpeg as well, which then ends with an error of its
    // own before our cancel test has seen the signal: that is a stop, not a failure.
    if (const int signal = interrupted(io)) return stopped(io, signal);
    return fail(io, EXIT_RENDER_FAILED, std::string("Render failed.\n") + error.what());
  }
  say(io, "Wrote " + path_text(report.cut.output.path) + ".");
  return done;
}

namespace {

// The columns of the terminal that standard output is, if it is one.
std::optional<std::size_t> terminal_columns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size.ws_col;
#endif
}

}  // namespace

int main_entry(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // The arguments as UTF-8, whatever the console's code page: file names may hold any
  // character.
  (void)argv;
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(path_text(fs::path(wide[i])));
    LocalFree(wide);
  }
  const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
#endif
  (void)argc;
  const Parsed parsed = parse_command_line(args, fitting_width(env_text("COLUMNS"), terminal_columns()));
  if (!parsed.options) {
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    return parsed.exit_code;
  }
  install_interrupt_handlers();
  // Temporary folders that a killed run of long ago left behind go now.
  remove_stale_temp_folders();
  Io io{std::cout, std::cerr, terminal, interrupt_signal};
  try {
    return run(*parsed.options, io);
  } catch (const std::exception& error) {
    return fail(io, EXIT_UNEXPECTED, error.what());
  }
}

}  // namespace tavrin::cli
