#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/report.hpp"
#include "plan/planner.hpp"

namespace {

using namespace tavrin;

// Reading a full command line: CLI11 plus the window's readings of lengths and seed.
void CliParse(benchmark::State& state) {
  const std::vector<std::string> args{"--total", "1_000", "--clip", "2.5", "--seed", "beach-v3", "--no-shuffle",
                                      "--size", "vertical", "--fit", "pad", "--quality", "high", "-o",
                                      "out/m.mp4", "a.mp4", "b.mp4", "c.mp4"};
  for (auto _ : state) benchmark::DoNotOptimize(cli::parse_command_line(args));
}
BENCHMARK(CliParse)->Unit(benchmark::kMicrosecond);

// Printing a long plan: 600 clips of 0.1 s from one 10-hour source, as JSON and as a table.
cli::PlanReport long_plan() {
  cli::PlanReport report;
  report.cut.sources = {Source("/footage/stream.mkv", 36000, 1920, 1080, 30, true)};
  report.cut.recipe.total = 60;
  report.cut.recipe.clip = 0.1;
  report.cut.clips = plan::build(report.cut.sources, 60, 0.1, Seed(7));
  report.cut.output.path = "/footage/montage.mp4";
  return report;
}

void CliPlanJson(benchmark::State& state) {
  const cli::PlanReport report = long_plan();
  for (auto _ : state) benchmark::DoNotOptimize(cli::plan_json_text(report));
}
BENCHMARK(CliPlanJson)->Unit(benchmark::kMicrosecond);

void CliPlanTable(benchmark::State& state) {
  const cli::PlanReport report = long_plan();
  for (auto _ : state) benchmark::DoNotOptimize(cli::plan_table(report.cut.clips));
}
BENCHMARK(CliPlanTable)->Unit(benchmark::kMicrosecond);

}  // namespace
