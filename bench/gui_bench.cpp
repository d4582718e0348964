// Window start-up: from process start to the first pump tick with the window mapped.
//
// The benchmark starts this same program again as a child (TAVRIN_BENCH_CHILD set);
// the child opens the window exactly as the program does and exits at the first pump
// tick that finds the window mapped. The parent times spawn to exit. Needs a display
// (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/probe.hpp"
#include "gui/app.hpp"
#include "support/long_media.hpp"
#include "gui/tk/interp.hpp"

extern char** environ;

namespace tavrin::bench {

// What the benchmarks set, run and read inside the controller; App names this type its
// friend. It holds references into one controller and goes before it.
struct AppAccess {
  explicit AppAccess(App& controller) : app(controller) {}

  App& app;
  const Plan& clips = app._review.clips;
  const std::vector<Card>& cells = app.cells;
  const std::string& blank = app.blank;
  tk::Var &total = app.total, &clip = app.clip, &cut_at_pauses = app.cut_at_pauses, &seed = app.seed;

  void add_probed(const std::vector<Source>& found, const std::vector<std::string>& failed) {
    app._add_probed(found, failed);
  }
  void replan() { app._replan(); }
  std::optional<std::pair<std::size_t, std::size_t>> cards_in_view() { return app._cards_in_view(); }
};

}  // namespace tavrin::bench

namespace {

using tavrin::bench::AppAccess;

constexpr const char* CHILD = "TAVRIN_BENCH_CHILD";

// Runs before main() in the child: the window as the program opens it, then exit.
int run_child_if_asked() {
  if (!std::getenv(CHILD)) return 0;
  try {
    tavrin::tk::Interp root;
    tavrin::AppEnv env;
    env.on_tick = [&root] {
      if (root.call({"winfo", "ismapped", "."}) == "1") std::_Exit(0);
    };
    tavrin::App app(root, tavrin::enable_dpi_awareness(), env);
    root.run();
  } catch (...) {
  }
  std::_Exit(1);
}
const int child_ran = run_child_if_asked();

void BM_StartToFirstTick(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.emplace_back(std::string(CHILD) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("cannot start the child");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the window did not open");
      return;
    }
    state.SetIterationTime(took.count());
  }
  benchmark::DoNotOptimize(child_ran);
}
BENCHMARK(BM_StartToFirstTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Building the whole window on a fresh interpreter (Tk start, theme, every widget).
void BM_BuildWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    tavrin::tk::Interp root;
    tavrin::App app(root, 1.0);
    root.update();
  }
}
BENCHMARK(BM_BuildWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// One replan on the window thread with 50 listed sources (as after adding them): read
// the settings, plan, write the plan line, and let Tk lay the line out again. It runs
// on every edit of a length or the seed once the 200 ms debounce has passed, so it has
// to stay far below that. Argument: 1 with a seed, 0 without (seeded from entropy).
void BM_Replan50Sources(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  tavrin::tk::Interp root;
  tavrin::App app(root, 1.0);
  AppAccess inside(app);
  std::vector<tavrin::Source> found;
  for (int i = 0; i < 50; ++i) {
    // Mixed footage: lengths from 20 s to 20 min, three shapes, three rates.
    const double seconds = 20.0 + 24.0 * i;
    const int shape = i % 3;
    found.emplace_back("/footage/take " + std::to_string(i) + ".mp4", seconds, shape == 2 ? 1080 : 1920,
                       shape == 2 ? 1920 : 1080, shape == 1 ? 29.97002997 : 30.0, i % 4 != 0);
  }
  inside.cut_at_pauses.set("0");  // the replan alone, without pause scans of these made-up files
  inside.add_probed(found, {});
  inside.total.set("300");
  inside.clip.set("5");
  inside.seed.set(state.range(0) ? "beach-v3" : "");
  root.update();
  for (auto _ : state) {
    inside.replan();
    root.call({"update", "idletasks"});
  }
  if (inside.clips.size() != 60) state.SkipWithError("the plan is not the expected one");
}
BENCHMARK(BM_Replan50Sources)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// From a replan of a 60-clip plan to the stills of the cards in view shown, and to all
// 60 shown, in the Shots grid: 10 minutes of 1080p footage (a key frame every 10 s),
// clips of 1 s at random moments, a fresh window (and so an empty stills cache) per
// iteration, each with its own seed. Arguments: the ffmpeg runs at once (1: one after
// another, 0: as many as the machine has cores) and whether a run grabs several stills
// (0: one still per run; 1: the window's batches). {1, 0} is how stills were grabbed
// before they were grabbed at once and in batches; {0, 1} is the window's way.
void BM_ReplanTo60Stills(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const tavrin::Source footage = tavrin::probe(tavrin::bench::long_file());
  int round = 0;
  double in_view_total = 0.0;
  for (auto _ : state) {
    tavrin::tk::Interp root;
    tavrin::AppEnv env;
    env.still_workers = static_cast<std::size_t>(state.range(0));
    if (state.range(1) == 0) env.still_batches = {1, 1};
    tavrin::App app(root, 1.0, env);
    AppAccess inside(app);
    inside.cut_at_pauses.set("0");
    inside.total.set("60");
    inside.clip.set("1");
    inside.seed.set("shots-" + std::to_string(++round));
    inside.add_probed({footage}, {});
    root.call({".body.tabs", "select", 1});  // the Shots tab, as a user reviewing it sees it
    root.update();
    const auto shown = [&](std::size_t first, std::size_t last) {
      if (inside.cells.size() != 60) return false;
      for (std::size_t i = first; i <= last; ++i) {
        if (root.call({inside.cells[i].picture, "cget", "-image"}) == inside.blank) return false;
      }
      return true;
    };
    const auto start = std::chrono::steady_clock::now();
    inside.replan();
    std::optional<double> in_view;
    while (!shown(0, 59)) {
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
        state.SkipWithError("the stills did not all arrive");
        return;
      }
      root.run_for(std::chrono::milliseconds(5));
      const auto view = inside.cards_in_view();
      if (!in_view && view && shown(view->first, view->second))
        in_view = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    in_view_total += in_view.value_or(took.count());
    state.counters["per_still_s"] = took.count() / 60;
  }
  state.counters["in_view_s"] = in_view_total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReplanTo60Stills)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
