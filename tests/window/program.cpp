// tavrin_test_window: the real window as a program of its own, on the test display, so
// that a test can kill it in the middle of its work and look at what it leaves.
//
//   tavrin_test_window render OUTPUT FILE...   adds the files and starts a render to OUTPUT
//   tavrin_test_window stills FILE...          adds the files with the Shots tab shown, whose
//                                              stills are grabbed then
//   tavrin_test_window play FILE...            adds the files and plays the first clip of the
//                                              plan (10 s) in the preview player
//
// It prints "started" once the work has begun, then handles the window's events until
// it is killed. Anything that goes wrong before is printed, and it ends with status 2.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/gui_harness.hpp"

int main(int argc, char** argv) {
  using tavrin::testing::AppAccess;
  using tavrin::testing::Window;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string work = args.empty() ? "" : args[0];
  const bool render = work == "render";
  const std::size_t first_file = render ? 2 : 1;
  if (args.size() <= first_file || (!render && work != "stills" && work != "play")) {
    std::fprintf(stderr, "usage: tavrin_test_window render OUTPUT FILE... | stills FILE... | play FILE...\n");
    return 2;
  }
  try {
    Window w;
    w.still_workers = 2;
    w.open();
    AppAccess inside = w.inside();
    inside.cut_at_pauses.set("0");  // no pause scan: the work is the render or the stills
    if (render) {
      inside.size.set("1080p");
      inside.total.set("30");
      inside.clip.set("3");
      inside.output.set(args[1]);
    } else if (work == "stills") {
      // The whole file is cut, so that some stills lie far into it, where each grab
      // decodes for a while from the one key frame at its start.
      inside.total.set("60");
      inside.clip.set("5");
      w.call({inside.tabs, "select", 1});
    } else {
      inside.total.set("30");
      inside.clip.set("10");
    }
    if (!w.add({args.begin() + static_cast<std::ptrdiff_t>(first_file), args.end()}, std::chrono::seconds(120)) ||
        w.rows().empty()) {
      std::fprintf(stderr, "tavrin_test_window: the files were not listed\n");
      return 2;
    }
    w.wait_until([&] { return !inside.replan_pending(); });
    if (work == "play") inside.play(0);
    if (render) {
      w.app->start_render();
      if (!inside.busy) {
        std::fprintf(stderr, "tavrin_test_window: the render did not start: %s\n", w.status().c_str());
        return 2;
      }
    }
    std::puts("started");
    std::fflush(stdout);
    for (;;) w.tk->run_for(std::chrono::milliseconds(100));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin_test_window: %s\n", e.what());
    return 2;
  }
}
