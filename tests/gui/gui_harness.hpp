#pragma once
// A real Tk window for tests: an interpreter on the test's display, the controller
// built with an injected work area and scale, and scripted dialogs.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/numtext.hpp"
#include "gui/app.hpp"
#include "gui/scripted_dialogs.hpp"
#include "gui/tk/interp.hpp"

namespace tavrin::testing {

class Window {
 public:
  std::unique_ptr<tk::Interp> tk = std::make_unique<tk::Interp>();
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::unique_ptr<App> app;
  int ticks = 0;

  // Builds the controller; `before` runs on the fresh interpreter first.
  App& open(double scale = 1.0, std::pair<int, int> area = {1280, 800}, std::function<void()> before = {}) {
    if (before) before();
    AppEnv env;
    env.dialogs = dialogs;
    env.work_area = [area](tk::Interp&) { return area; };
    env.on_tick = [this] { ++ticks; };
    app = std::make_unique<App>(*tk, scale, env);
    tk->update();
    return *app;
  }

  std::string call(std::initializer_list<tk::Arg> words) { return tk->call(words); }
  int number(std::initializer_list<tk::Arg> words) {
    return static_cast<int>(num::parse_number(tk->call(words)).value_or(-1));
  }

  // Handles events until `done` holds or `limit` has passed; returns whether it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      tk->run_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Handles events until the pump has ticked `count` more times.
  bool wait_ticks(int count = 1) {
    const int target = ticks + count;
    return wait_until([&] { return ticks >= target; });
  }
};

}  // namespace tavrin::testing
