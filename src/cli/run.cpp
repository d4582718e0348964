#include "cli/run.hpp"

#include <cstdio>
#include <iostream>
#include <set>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include "common/win32.hpp"
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "cli/exit_codes.hpp"
#include "cli/interrupt.hpp"
#include "cli/output_path.hpp"
#include "cli/progress_bar.hpp"
#include "cli/report.hpp"
#include "common/numtext.hpp"
#include "common/pathtext.hpp"
#include "silence/detect.hpp"
#include "silence/pauses.hpp"
#include "tavrin/engine.hpp"

namespace fs = std::filesystem;

namespace tavrin::cli {

namespace {

constexpr const char* PREFIX = "tavrin-cli: ";

// A message for the user: the program's name, then the message unchanged.
void tell(Io& io, const std::string& message) {
  io.err << PREFIX << message << '\n';
  io.err.flush();
}

int fail(Io& io, int code, const std::string& message) {
  tell(io, message);
  return code;
}

// After a signal: 128 + its number (130 for Ctrl-C).
int stopped(Io& io, int signal) {
  io.err << "Cancelled.\n";
  io.err.flush();
  return 128 + signal;
}

int interrupted(const Io& io) { return io.interrupted ? io.interrupted() : 0; }

// The files as the window lists them: absolute, normal form, each path text once.
std::vector<fs::path> file_paths(const std::vector<std::string>& files) {
  std::vector<fs::path> paths;
  std::set<std::string> seen;
  for (const std::string& file : files) {
    fs::path path = normal_path(file);
    if (seen.insert(path_text(path)).second) paths.push_back(std::move(path));
  }
  return paths;
}

std::string joined_paragraphs(const std::vector<Skipped>& skipped) {
  std::string text;
  for (const Skipped& file : skipped) text += (text.empty() ? "" : "\n\n") + file.message;
  return text;
}

}  // namespace

int run(const CliOptions& options, Io& io) {
  // Read every file; one that cannot be read is listed and the others are used.
  PlanReport report;
  report.options = options;
  const std::vector<fs::path> paths = file_paths(options.files);
  for (const fs::path& path : paths) {
    try {
      report.sources.push_back(probe(path));
    } catch (const FFmpegMissing& missing) {
      return fail(io, EXIT_FFMPEG_MISSING, missing.what());
    } catch (const std::exception& error) {
      report.skipped.push_back({path_text(path), error.what()});
    }
    if (const int signal = interrupted(io)) return stopped(io, signal);
  }
  if (!report.skipped.empty()) tell(io, "Some files were skipped:\n" + joined_paragraphs(report.skipped));
  if (report.sources.empty()) return fail(io, EXIT_UNREADABLE, "None of the files can be read.");
  const int done = report.skipped.empty() ? EXIT_DONE : EXIT_UNREADABLE;

  report.output = options.output ? normal_path(*options.output) : default_output(report.sources.front().path());
  if (!options.dry_run) {
    try {
      check_output(report.output, paths, options.yes);
    } catch (const OutputRefused& refused) {
      return fail(io, EXIT_OUTPUT_REFUSED, refused.what());
    }
  }

  if (options.pauses) {
    std::size_t with_sound = 0;
    for (const Source& source : report.sources) with_sound += source.has_audio() ? 1 : 0;
    if (with_sound == 0) {
      io.err << "None of the files has sound; cutting at exact intervals.\n";
    } else {
      io.err << "Finding pauses in " << num::general(double(with_sound), 15) << " file(s)\u2026\n";
      io.err.flush();
      report.points = silence::scan_pauses(report.sources, [&] { return interrupted(io) != 0; });
      if (const int signal = interrupted(io)) return stopped(io, signal);
      std::size_t found = 0;
      for (const auto& entry : report.points) found += entry.second.size();
      if (found > 0) {
        io.err << "Found " << num::general(double(found), 15) << " pauses \u2014 cuts will land in them.\n";
      } else {
        io.err << "No pauses found; cutting at exact intervals.\n";
      }
    }
  }

  const std::optional<PointsMap> snap = options.pauses ? silence::active_points(report.points) : std::nullopt;
  try {
    report.clips = build(report.sources, options.total, options.clip, options.seed, options.shuffle, false,
                         snap ? &*snap : nullptr);
  } catch (const ImpossiblePlan& impossible) {
    return fail(io, EXIT_IMPOSSIBLE_PLAN, impossible.what());
  }
  // A total of at most 0.01 s needs no clip; there is nothing to encode.
  if (report.clips.empty()) {
    return fail(io, EXIT_IMPOSSIBLE_PLAN, summarise(report.clips, report.sources, options.clip));
  }

  if (options.json) {
    io.out << plan_json_text(report);
  } else {
    if (options.dry_run) io.out << plan_table(report.clips) << '\n';
    io.out << plan_line(report) << '\n';
  }
  io.out.flush();
  if (options.dry_run) return done;
  if (const int signal = interrupted(io)) return stopped(io, signal);

  ProgressBar bar(io.err, io.err_is_terminal);
  try {
    bar.update(0.0);
    // The shape and rate the plan line told, over the same files.
    Settings settings = settings_from(options, report.output);
    settings.size = output_shape(report);
    settings.fps = target_fps(report.sources);
    render(report.clips, settings, [&](double fraction) { bar.update(fraction); },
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
  io.err << "Wrote " << path_text(report.output) << ".\n";
  io.err.flush();
  return done;
}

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
  const Parsed parsed = parse_command_line(args);
  if (!parsed.options) {
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    return parsed.exit_code;
  }
  install_interrupt_handlers();
  Io io{std::cout, std::cerr, terminal, interrupt_signal};
  try {
    return run(*parsed.options, io);
  } catch (const std::exception& error) {
    return fail(io, EXIT_UNEXPECTED, error.what());
  }
}

}  // namespace tavrin::cli
