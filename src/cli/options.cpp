/*
 * Turns the words of a command line into a Parsed: either complete options, or a text to print
 * with its exit status. parse_command_line splits empty values, lets CLI11 fill a Raw through the
 * bindings that define makes, then checks how the options go together and converts the texts into
 * Recipe and OutputChoice fields. A refusal is thrown as a CLI11 error and caught at the end of
 * the same function, so usage errors reach the caller as data. Help is produced by the same route,
 * which keeps it in step with the options that are really defined.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <iterator>
#include <memory>

#include <CLI/CLI.hpp>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "cli/exit_codes.hpp"
#include "cli/wrap.hpp"
#include "export/timeline_file.hpp"
#include "media/quality.hpp"

namespace tavrin::cli {

namespace {

// Stands in the version line and in usage errors, and fills the program's place in the argv built
// for CLI11.
constexpr const char* PROGRAM = "tavrin-cli";

const char* const DESCRIPTION =
    "Cuts a montage of random clips from video files and encodes it into one MP4 file, as the tavrin window does. "
    "The same files, settings and seed text give the same plan here and in the window.";

// Nothing ties these numbers to ExitCode, so a changed status has to be changed in both places.
// 129 and 143 are 128 plus the signal's number, 1 for SIGHUP and 15 for SIGTERM.
const char* const EXIT_STATUS_HELP =
    "Exit status:\n"
    "  0    done\n"
    "  2    bad arguments\n"
    "  3    FFmpeg was not found\n"
    "  4    some files could not be read (they are listed; the others were used)\n"
    "  5    the plan cannot be cut (the reason is printed)\n"
    "  6    the encode failed (FFmpeg's last lines are printed)\n"
    "  7    the output exists (use --yes to replace it), is a folder, or is one of the sources\n"
    "  8    a cut file cannot be read or written, or its source files are missing or changed\n"
    "  9    the timeline of --export cannot be written\n"
    "  130  stopped with Ctrl-C (129 by a hang-up, 143 by a termination request)";

// The long options that take a value.
const char* const VALUE_OPTIONS[] = {"--total", "--clip", "--seed", "--size",    "--fit",
                                     "--quality", "--loudness", "--output", "--cut", "--save-cut", "--export"};
// The options that choose the moments; a saved cut has chosen them already.
const char* const PLAN_OPTIONS[] = {"--total", "--clip", "--seed", "--no-shuffle", "--pauses", "--no-pauses", "--no-shot-check"};

// Works on any table whose entries have a `name`. The help and the membership check both take
// their names from it, so a new table entry is offered and accepted together.
template <class Table>
std::vector<std::string> names_of(const Table& table) {
  std::vector<std::string> names;
  for (const auto& entry : table) names.emplace_back(entry.name);
  return names;
}

// The separator goes in front of a name once there is text before it: "a" and "b" with ", " give
// "a, b", and no names give an empty text.
std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

// Used for the default and again to read the choice back, so the two cannot drift apart. The same
// words are written out in the check of --loudness and must match these.
std::string loudness_text(bool even) { return even ? "even" : "source"; }

// CLI11's help with an option's name and its description two blanks apart at least
// (where they would touch, the description starts on the next line), so that the gap
// tells wrap_to_width where a description starts.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    return CLI::Formatter::make_option_opts(option) + " ";
  }
};

// Everything the CLI11 parser writes into, before the lengths and the seed are read. The
// defaults are the window's start values: those of Recipe{} and OutputChoice{}.
struct Raw {
  std::vector<std::string> files;
  // Kept as text, so that a default and a typed length both pass through length() and its number
  // rules rather than CLI11's own.
  std::string total = num::round_trip(Recipe{}.total);
  std::string clip = num::round_trip(Recipe{}.clip);
  // Empty optional when the option is absent, which differs from a seed given as an empty text.
  std::optional<std::string> seed;
  bool no_shuffle = false;
  // Two separate flags rather than one value, so that giving both can be noticed and refused.
  bool pauses = false;
  bool no_pauses = false;
  bool no_shot_check = false;
  std::string size = OutputChoice{}.size;
  std::string fit = std::string(fit_text(OutputChoice{}.fit));
  std::string quality = OutputChoice{}.quality;
  bool mute = false;
  std::string loudness = loudness_text(OutputChoice{}.even_loudness);
  std::optional<std::string> output;
  bool dry_run = false;
  bool json = false;
  bool yes = false;
  std::optional<std::string> cut;
  std::optional<std::string> save_cut;
  std::optional<std::string> export_path;
};

// CLI11 keeps references to the fields of `raw` and writes to them during the parse, so `raw` must
// stay where it is until then. It must also hold its defaults already, because capture_default_str
// takes the value present at the time of the call.
void define(CLI::App& app, Raw& raw) {
  app.set_version_flag("--version", std::string(PROGRAM) + " " + TAVRIN_VERSION);
  app.footer(EXIT_STATUS_HELP);
  // A name without dashes makes this a positional argument. It is not marked as required here,
  // since --cut runs without it; parse_command_line asks for it otherwise.
  app.add_option("FILE", raw.files,
                 "Source videos, in this order; a folder brings its video files in the order of their names, without "
                 "the montage saved there")
      ->type_name("");
  app.add_option("--total", raw.total, "Length of the montage in seconds")
      ->type_name("SECONDS")
      ->capture_default_str();
  app.add_option("--clip", raw.clip, "Length of each clip in seconds")->type_name("SECONDS")->capture_default_str();
  app.add_option("--seed", raw.seed, "Same text, same cut (as in the window); none: a new cut each run")
      ->type_name("TEXT");
  app.add_flag("--no-shuffle", raw.no_shuffle, "Keep the clips grouped by file, in time order");
  // Marks whichever of the two switches agrees with Recipe{}, so the help follows if that default
  // changes.
  const auto by_default = [](bool on) { return std::string(on ? " (the default)" : ""); };
  app.add_flag("--pauses", raw.pauses,
               "Scan the files with sound and cut in the pauses of speech" + by_default(Recipe{}.cut_at_pauses));
  app.add_flag("--no-pauses", raw.no_pauses,
               "Cut at exact intervals, without scanning for pauses" + by_default(!Recipe{}.cut_at_pauses));
  app.add_flag("--no-shot-check", raw.no_shot_check,
               "Keep clips of black, of a frozen picture or with a hard cut at an edge (they are moved otherwise)");
  // The names stand in the description already; the emptied description of IsMember keeps CLI11
  // from listing them again beside the option.
  const std::vector<std::string> sizes = names_of(SIZE_PRESETS);
  app.add_option("--size", raw.size, "Output size: " + joined(sizes, ", "))
      ->type_name("NAME")
      ->check(CLI::IsMember(sizes).description(""))
      ->capture_default_str();
  app.add_option("--fit", raw.fit, "Other shapes: crop to fill the frame, or pad to show all")
      ->type_name("crop|pad")
      ->check(CLI::IsMember({"crop", "pad"}).description(""))
      ->capture_default_str();
  const std::vector<std::string> qualities = names_of(QUALITY);
  app.add_option("--quality", raw.quality, "Picture quality (and file size)")
      ->type_name(joined(qualities, "|"))
      ->check(CLI::IsMember(qualities).description(""))
      ->capture_default_str();
  app.add_flag("--mute", raw.mute, "No sound track");
  app.add_option("--loudness", raw.loudness,
                 "even: every clip's sound brought to one loudness; source: as the files have it")
      ->type_name("even|source")
      ->check(CLI::IsMember({"even", "source"}).description(""))
      ->capture_default_str();
  // No default is captured, because it depends on the first file and is known only after the
  // parse.
  app.add_option("-o,--output", raw.output, "The MP4 file (default: montage.mp4 by the first file)")
      ->type_name("PATH");
  app.add_flag("--dry-run", raw.dry_run, "Print the plan and its summary line; encode nothing");
  app.add_flag("--json", raw.json, "Print the plan as JSON: sources, clips and settings");
  app.add_flag("-y,--yes", raw.yes, "Replace the output file if it exists");
  app.add_option("--cut", raw.cut,
                 "Render the clips of a cut saved by the window or by --save-cut, with no FILE; --size, --fit, "
                 "--quality, --mute, --loudness and -o may change its output settings")
      ->type_name("CUT");
  app.add_option("--save-cut", raw.save_cut, "Write this run's cut to a cut file (also with --dry-run)")
      ->type_name("CUT");
  app.add_option("--export", raw.export_path,
                 "Write the cut as an editor's timeline and encode nothing; the ending names the format: .mlt "
                 "(Shotcut), .xml (Final Cut Pro 7 XML for Premiere Pro and DaVinci Resolve), .edl (CMX 3600), .otio "
                 "(OpenTimelineIO)")
      ->type_name("FILE");
}

// A length as the window reads its length fields. One of 0 or less can cut nothing: it
// is a bad argument, as a text that is no number is.
double length(const std::string& option, const std::string& text) {
  const std::optional<double> value = num::parse_number(text);
  if (!value) throw CLI::ValidationError("Lengths must be numbers: " + option + " \"" + text + "\"");
  // Written as "not greater" rather than "0 or less", so that a NaN, for which every comparison is
  // false, would be refused too.
  if (!(*value > 0)) throw CLI::ValidationError("Lengths must be greater than zero: " + option + " \"" + text + "\"");
  return *value;
}

}  // namespace

// "--seed=" becomes "--seed" and "", while "--seed=x" passes unchanged because it does not end in
// the sign. Only names in VALUE_OPTIONS are split, so a new long option that takes a value has to
// be added there.
std::vector<std::string> _split_empty_values(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool options = true;
  for (const std::string& arg : args) {
    // The "--" itself is still passed on, since CLI11 needs it to take the later words as files.
    if (arg == "--") options = false;
    // For an empty argument the count wraps round to the largest size, which substr cuts to the
    // text's length; the name is then empty and the test below turns it away.
    const std::string name = arg.substr(0, arg.size() - 1);
    if (options && !arg.empty() && arg.back() == '=' &&
        std::find(std::begin(VALUE_OPTIONS), std::end(VALUE_OPTIONS), name) != std::end(VALUE_OPTIONS)) {
      words.push_back(name);
      words.emplace_back();
    } else {
      words.push_back(arg);
    }
  }
  return words;
}

// On return either `options` is set, or `out` or `err` holds the text to print. The CLI11 errors
// thrown inside do not reach the caller.
Parsed parse_command_line(const std::vector<std::string>& args, std::size_t help_width) {
  CLI::App app(DESCRIPTION, PROGRAM);
  Raw raw;
  define(app, raw);
  // The options' names in a column of 30, less in a narrow terminal.
  const auto formatter = std::make_shared<HelpFormatter>();
  // Three eighths of the width, kept within 12 and 30: 80 columns give 30, 60 give 22, and 20
  // would give 7 but get 12.
  formatter->column_width(std::clamp<std::size_t>(help_width * 3 / 8, 12, 30));
  app.formatter(formatter);
  Parsed parsed;
  try {
    const std::vector<std::string> words = _split_empty_values(args);
    // The pointers lead into the strings of `words`, which must not be changed or destroyed before
    // the parse is over.
    std::vector<const char*> argv{PROGRAM};
    for (const std::string& word : words) argv.push_back(word.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());

    // Help and version leave app.parse by an exception, so they are answered before these checks
    // and need no FILE.
    if (raw.cut) {
      if (!raw.files.empty()) throw CLI::ValidationError("--cut: the files come from the cut; give no FILE");
      for (const char* name : PLAN_OPTIONS) {
        // Counts how often the option was written instead of comparing values: --clip with the
        // default length is still an attempt to set it, and is refused.
        if (app.count(name) > 0)
          throw CLI::ValidationError(std::string(name) + ": a saved cut keeps its own moments; with --cut only "
                                     "--size, --fit, --quality, --mute, --loudness and -o change it");
      }
    } else if (raw.files.empty()) {
      throw CLI::RequiredError("FILE");
    }
    // Blanks alone count as no path. The pairs hold pointers, so the optionals are looked at
    // without being copied.
    for (const auto& [path, name] : {std::pair{&raw.cut, "--cut"}, {&raw.save_cut, "--save-cut"}, {&raw.export_path, "--export"}}) {
      if (path->has_value() && num::trim(**path).empty())
        throw CLI::ValidationError(std::string(name) + ": the path is empty");
    }
    // Asked before any file is read, so an ending that names no format is refused at once.
    if (raw.export_path && !timeline_format(path_from_text(*raw.export_path)))
      throw CLI::ValidationError("--export: " + timeline_endings_message());

    CliOptions options;
    options.files = raw.files;
    options.cut = raw.cut;
    options.save_cut = raw.save_cut;
    options.export_path = raw.export_path;
    // The values alone cannot show this, since an option left out and one given with its default
    // look the same. With --cut the difference decides whether the cut's own setting is replaced.
    options.size_given = app.count("--size") > 0;
    options.fit_given = app.count("--fit") > 0;
    options.quality_given = app.count("--quality") > 0;
    options.loudness_given = app.count("--loudness") > 0;
    // Runs with --cut as well; the plan options were refused above, so it then reads the defaults.
    options.recipe.total = length("--total", raw.total);
    options.recipe.clip = length("--clip", raw.clip);
    // A missing seed and an empty one both arrive here as an empty text; seed_given tells them
    // apart.
    options.recipe.seed = raw.seed.value_or("");
    options.seed_given = raw.seed.has_value();
    if (raw.pauses && raw.no_pauses) throw CLI::ValidationError("--pauses and --no-pauses cannot be given together");
    // A switch changes the default it names; without it, Recipe{}'s stays.
    if (raw.no_shuffle) options.recipe.shuffle = false;
    // Both flags at once were refused above, so the order of these two lines does not matter.
    if (raw.pauses) options.recipe.cut_at_pauses = true;
    if (raw.no_pauses) options.recipe.cut_at_pauses = false;
    if (raw.no_shot_check) options.recipe.shot_check = false;
    options.output.size = raw.size;
    // The membership check has let only "crop" or "pad" through by now.
    options.output.fit = fit_from_text(raw.fit);
    options.output.quality = raw.quality;
    if (raw.mute) options.output.mute = true;
    options.output.even_loudness = raw.loudness == loudness_text(true);
    if (raw.output) {
      // As the window's save-to field is read: without the blanks around it.
      const std::string trimmed(num::trim(*raw.output));
      if (trimmed.empty()) throw CLI::ValidationError("--output: the path is empty");
      options.output.path = path_from_text(trimmed);
    }
    options.dry_run = raw.dry_run;
    options.json = raw.json;
    options.yes = raw.yes;
    // Set last, after everything that can throw, so a refused command line leaves `options` empty
    // and never half filled.
    parsed.options = std::move(options);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand before
    // its own; otherwise a request for help would end as a usage error. The exit status keeps its
    // 0.
    parsed.out = wrap_to_width(app.help(), help_width);
  } catch (const CLI::CallForVersion& version) {
    parsed.out = std::string(version.what()) + "\n";
  } catch (const CLI::ParseError& error) {
    // Takes CLI11's own errors and those thrown above alike, so they all share one form and one
    // status.
    parsed.exit_code = EXIT_BAD_ARGUMENTS;
    parsed.err = std::string(PROGRAM) + ": " + error.what() + "\nRun '" + PROGRAM + " --help' for the options.\n";
  }
  return parsed;
}

// Goes through the full parse with "--help" as the only word, so it gives the very text a user
// would see at that width.
std::string help_text(std::size_t width) { return parse_command_line({"--help"}, width).out; }

}  // namespace tavrin::cli
