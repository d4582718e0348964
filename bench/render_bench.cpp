#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "render/encode.hpp"
#include "render/output_shape.hpp"
#include "render/temp_folder.hpp"

namespace {

using namespace tavrin;

// A plan of n clips over 12 files, a third of them without sound.
Plan make_plan(int n) {
  std::vector<std::shared_ptr<const Source>> files;
  for (int f = 0; f < 12; ++f) {
    const bool portrait = f % 4 == 0;
    files.push_back(std::make_shared<const Source>("/media/footage/clip-" + std::to_string(f) + ".mp4", 600.0,
                                                   portrait ? 1080 : 1920, portrait ? 1920 : 1080,
                                                   f % 5 == 0 ? 59.94 : 29.97, f % 3 != 0));
  }
  Plan plan;
  for (int i = 0; i < n; ++i) plan.emplace_back(files[i % files.size()], 10.0 * i, 2.5);
  return plan;
}

// The graph grows by two chains per clip; the render builds it once per encode.
void BM_BuildGraph(benchmark::State& state) {
  const Plan plan = make_plan(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build_graph(plan, 1920, 1080, 29.97, FitMode::crop, false));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildGraph)->Arg(10)->Arg(100)->Arg(1000);

// The whole command: the vote over the plan's files, the graph, the graph file, the arguments.
void BM_BuildCommand(benchmark::State& state) {
  const Plan plan = make_plan(static_cast<int>(state.range(0)));
  const TempFolder folder("tavrin-bench-");
  const auto graph = folder.path() / "graph.txt";
  const Settings settings{.output = "/media/out/montage.mp4"};
  for (auto _ : state) benchmark::DoNotOptimize(build_command(plan, settings, graph, "/usr/bin/ffmpeg"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildCommand)->Arg(10)->Arg(100)->Arg(1000);

// The window votes over every listed file on every replan.
void BM_TargetShape(benchmark::State& state) {
  std::vector<Source> sources;
  for (int i = 0; i < state.range(0); ++i) {
    sources.emplace_back("f.mp4", 60.0, 1920 - 2 * (i % 7), 1080, 24.0 + i % 9, true);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(target_size(sources));
    benchmark::DoNotOptimize(target_fps(sources));
  }
}
BENCHMARK(BM_TargetShape)->Arg(10)->Arg(200);

}  // namespace
