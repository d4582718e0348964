// The Tk bridge: words stay words, failures become TclError, C++ exceptions stop at
// the trampoline, the thread check, owned commands and timers.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <thread>
#include <vector>

#include "gui/tk/interp.hpp"

namespace tavrin::tk {
namespace {

class GuiBridge : public ::testing::Test {
 protected:
  Interp tk;
};

TEST_F(GuiBridge, WordsReachTclAsTheyAre) {
  const std::string texts[] = {"[set ::pwned 1]", "$tcl_version", "{unbalanced", "a\\nb\\", "two\nlines", "Ü 日本 🎬", ""};
  for (const std::string& text : texts) {
    EXPECT_EQ(tk.call({"set", "::value", text}), text);
    EXPECT_EQ(tk.get("::value"), text);
    EXPECT_EQ(tk.call_list({"list", text, "x"}), (std::vector<std::string>{text, "x"}));
  }
  EXPECT_EQ(tk.call({"info", "exists", "::pwned"}), "0");
  // Numbers are words; a character or a truth value must be said as text or a number.
  EXPECT_EQ(tk.call({"expr", 6, "*", 7LL}), "42");
  EXPECT_EQ(tk.call({"expr", std::uint8_t{200}, "+", 1}), "201");
  static_assert(!std::is_constructible_v<tk::Arg, char>);
  static_assert(!std::is_constructible_v<tk::Arg, bool>);
  static_assert(!std::is_constructible_v<tk::Arg, char8_t>);
}

TEST_F(GuiBridge, BytesStayBytes) {
  const std::string data("\x89PNG\0\xff\xc3\xa9", 8);
  EXPECT_EQ(tk.call({"string", "length", bytes(data)}), "8");
  EXPECT_EQ(tk.call({"binary", "encode", "hex", bytes(data)}), "89504e4700ffc3a9");
}

TEST_F(GuiBridge, FailureCarriesResultAndErrorInfo) {
  try {
    tk.call({"error", "it broke"});
    FAIL() << "no TclError";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "it broke");
    EXPECT_NE(e.error_info().find("it broke"), std::string::npos);
  }
  EXPECT_THROW(tk.call({"no-such-command"}), TclError);
}

TEST_F(GuiBridge, CallbackGetsItsWordsAndItsExceptionStopsAtTcl) {
  std::vector<std::string> seen;
  const std::string ok = tk.command([&](const Words& args) { seen = args; });
  tk.call({ok, "one", "[two]"});
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "[two]"}));

  const std::string bad = tk.command([](const Words&) { throw std::runtime_error("inner failure"); });
  // Tcl sees an ordinary error it can catch; the C++ caller gets a TclError.
  EXPECT_EQ(tk.call({"catch", tk::list({bad}), "::message"}), "1");
  EXPECT_EQ(tk.get("::message"), "inner failure");
  try {
    tk.call({bad});
    FAIL() << "no TclError";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "inner failure");
  }
}

TEST_F(GuiBridge, FailingBindingGoesToStandardErrorNotADialog) {
  const std::string bad = tk.command([](const Words&) { throw std::runtime_error("binding failed"); });
  tk.call({"ttk::button", ".b", "-command", bad});
  tk.call({"pack", ".b"});
  tk.call({"after", "idle", tk::list({".b", "invoke"})});
  tk.update();
  EXPECT_EQ(tk.background_errors(), 1);
  EXPECT_EQ(tk.call({"winfo", "children", "."}), ".b");  // no error dialog was opened
}

TEST_F(GuiBridge, OtherThreadsAreRefused) {
  int refused = 0;
  std::thread worker([&] {
    try {
      tk.call({"set", "::x", 1});
    } catch (const WrongThread&) {
      ++refused;
    }
    try {
      Arg word("not even a value");  // workers do not make Tcl values either
    } catch (const WrongThread&) {
      ++refused;
    }
    try {
      tk.get("::tcl_version");
    } catch (const WrongThread&) {
      ++refused;
    }
  });
  worker.join();
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(tk.call({"info", "exists", "::x"}), "0");
}

TEST_F(GuiBridge, OwnedCommandGoesWithItsWidgetEvenWhileRunning) {
  tk.call({"ttk::frame", ".owner"});
  std::string name;
  int runs = 0;
  name = tk.command(
      [&](const Words&) {
        ++runs;
        tk.call({"destroy", ".owner"});  // destroys its own owner while running
      },
      ".owner");
  tk.call({"bind", ".owner", "<Destroy>", "+" + name});  // still callable from the owner's <Destroy>
  tk.call({name});
  EXPECT_EQ(runs, 2);
  tk.update();
  EXPECT_EQ(tk.call({"info", "commands", name}), "");
  EXPECT_EQ(tk.background_errors(), 0);
}

TEST_F(GuiBridge, TimersRunOnceAndCanBeCancelled) {
  int fired = 0;
  const TimerId kept = tk.after(10, [&] { ++fired; });
  const TimerId dropped = tk.after(10, [&] { fired += 100; });
  tk.cancel(dropped);
  EXPECT_TRUE(tk.pending(kept));
  tk.run_for(std::chrono::milliseconds(60));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(tk.pending(kept));
  tk.cancel(kept);  // already fired: nothing happens
}

// Work that falls due while C++ calls Tk from outside the event loop waits for the loop,
// whatever the call does to windows (made, shown, moved, destroyed: on Windows each runs
// a window procedure of Tk's, which services events before it returns); a loop that a
// call runs itself (update) is where it runs.
TEST_F(GuiBridge, DueWorkWaitsForTheLoopWhateverACallDoesToWindows) {
  int fired = 0;
  tk.call({"wm", "geometry", ".", "200x200+10+10"});
  tk.update();
  const std::vector<std::vector<Arg>> calls = {
      {"frame", ".f"},
      {"winfo", "id", ".f"},  // the window made now
      {"place", ".f", "-x", 5, "-y", 5, "-width", 50, "-height", 50},
      {"raise", ".f"},
      {"wm", "geometry", ".", "220x220+30+30"},
      {"destroy", ".f"},
      {"toplevel", ".t"},
      {"wm", "withdraw", ".t"},
      {"destroy", ".t"},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    tk.after(0, [&] { ++fired; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tk.call(calls[i]);
    EXPECT_EQ(fired, 0) << "call " << i;
    tk.call({"update"});
    EXPECT_EQ(fired, 1);
    fired = 0;
  }
  EXPECT_EQ(tk.nested_fires(), 0);
  EXPECT_EQ(tk.background_errors(), 0);
}

TEST(GuiBridgeLifetime, InterpreterGoesWithPendingTimersAndComesBack) {
  bool fired = false;
  {
    Interp tk;
    tk.after(5, [&] { fired = true; });
    tk.call({"ttk::label", ".l", "-text", "ÅÄÖ"});
  }
  Interp again;
  again.run_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(fired);
  again.call({"ttk::label", ".l", "-text", "ÅÄÖ"});
  EXPECT_EQ(again.call({".l", "cget", "-text"}), "ÅÄÖ");
}

}  // namespace
}  // namespace tavrin::tk
