// Outside text (file names, FFmpeg's messages, the planner's reasons) is shown, never
// run: every place where such text reaches a widget or a dialog shows it literally.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/pathtext.hpp"
#include "gui/dialogs.hpp"
#include "gui_harness.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

const std::vector<std::string>& hostile_texts() {
  static const std::vector<std::string> texts = {
      "[set ::pwned 1]",
      "$tcl_version and $::env(HOME)",
      "{braces} } { unbalanced",
      "back\\slash \\n \\",
      "line one\nline two",
      "Ünïcødé — 日本語 🎬",
      "-text %W %x",
      "\";set ::pwned 2;\"",
  };
  return texts;
}

class GuiHostile : public ::testing::Test {
 protected:
  Window w;
  void TearDown() override {
    EXPECT_EQ(w.call({"info", "exists", "::pwned"}), "0");
    EXPECT_EQ(w.tk->background_errors(), 0);
  }
};

TEST_F(GuiHostile, FileNamesInTheFootageList) {
  AppAccess inside(w.open());
  std::vector<Source> found;
  for (const std::string& text : hostile_texts()) {
    found.emplace_back(path_from_text("/videos/" + text + ".mp4"), 10, 320, 180, 30, true);
  }
  inside.events->post(Probed{found, {}});
  ASSERT_TRUE(w.wait_ticks(1));
  const auto rows = w.tk->call_list({inside.tree, "children", ""});
  ASSERT_EQ(rows.size(), hostile_texts().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string name = hostile_texts()[i] + ".mp4";
#ifdef _WIN32
    // A backslash separates folders on Windows: the name is what follows the last one.
    name = name.substr(name.rfind('\\') == std::string::npos ? 0 : name.rfind('\\') + 1);
#endif
    EXPECT_EQ(w.call({inside.tree, "item", rows[i], "-text"}), name);
  }
}

TEST_F(GuiHostile, StatusLinePlanLineAndOutputPath) {
  App& app = w.open();
  AppAccess inside(app);
  for (const std::string& text : hostile_texts()) {
    inside.events->post(SetupLine{text});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(w.call({inside.status, "cget", "-text"}), text);

    inside.say(text, false);
    EXPECT_EQ(w.call({inside.plan_label, "cget", "-text"}), text);

    w.dialogs->saves = {"/out/" + text + ".mp4"};
    app.choose_output();
    EXPECT_EQ(w.call({".body.output.save.path", "get"}), "/out/" + text + ".mp4");
    w.tk->update();
  }
  // The output path's last part is the save dialog's proposed name.
  w.dialogs->shown.clear();
  app.choose_output();
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0].message, hostile_texts().back() + ".mp4");
}

TEST_F(GuiHostile, FailureMessagesReachTheDialogUnchangedBelowAPlainSentence) {
  AppAccess inside(w.open());
  for (const std::string& text : hostile_texts()) inside.events->post(Failed{text});
  ASSERT_TRUE(w.wait_ticks(1));
  ASSERT_EQ(w.dialogs->shown.size(), hostile_texts().size());
  for (std::size_t i = 0; i < hostile_texts().size(); ++i)
    EXPECT_EQ(w.dialogs->shown[i],
              (ScriptedDialogs::Shown{"error", "Render failed", "The montage could not be made.\n" + hostile_texts()[i]}));
}

// Tk's own dialogs, answered by a timer that reads what they show.
TEST(GuiHostileTkDialogs, MessageBoxesAndFileDialogsShowTheTextLiterally) {
#ifdef _WIN32
  GTEST_SKIP() << "Tk on Windows shows the system's own message boxes and file dialogs, not Tk windows "
                  "that a Tk timer can read and press";
#endif
  const fixtures::TempDir folders;
  tk::Interp tk;
  const auto dialogs = make_tk_dialogs(tk);
  std::string shown;
  // Waits for the dialog `window`, reads `read`, then presses `button`.
  std::function<void(std::string, std::function<std::string()>, std::string)> answer;
  answer = [&](std::string window, std::function<std::string()> read, std::string button) {
    tk.after(20, [&, window, read, button] {
      if (tk.call({"winfo", "exists", window}) != "1" || tk.call({"winfo", "ismapped", window}) != "1")
        return answer(window, read, button);
      shown = read();
      tk.call({button, "invoke"});
    });
  };
  auto reading = [&](std::vector<tk::Arg> words) { return [&tk, words] { return tk.call(words); }; };
  // A message box shows a message's first line as its main line, and the rest below it.
  const std::string box = ".__tk__messagebox";
  auto message = [&] {
    const std::string detail =
        tk.call({"winfo", "exists", box + ".dtl"}) == "1" ? tk.call({box + ".dtl", "cget", "-text"}) : "";
    return tk.call({box + ".msg", "cget", "-text"}) + (detail.empty() ? "" : "\n" + detail);
  };
  for (const std::string& text : hostile_texts()) {
    SCOPED_TRACE(text);
    answer(box, message, box + ".ok");
    dialogs->error("Render failed", text);
    EXPECT_EQ(shown, text);

    answer(box, message, box + ".yes");
    EXPECT_TRUE(dialogs->ask_yes_no("Overwrite?", text + " already exists. Replace it?"));
    EXPECT_EQ(shown, text + " already exists. Replace it?");

    const std::string f2 = ".__tk_filedialog.contents.f2";
    if (text.find('\n') == std::string::npos) {  // a file name entry holds one line
      answer(".__tk_filedialog", reading({f2 + ".ent", "get"}), f2 + ".cancel");
      EXPECT_EQ(dialogs->save_file("Save montage as", ".mp4", {{"MP4 video", "*.mp4"}}, text + ".mp4", ""), std::nullopt);
      EXPECT_EQ(shown, text + ".mp4");
    }

    // A folder to start in (remembered from the last run) is where the dialog opens.
    const std::filesystem::path folder = folders / path_from_text(text);
    std::filesystem::create_directory(folder);
    answer(".__tk_filedialog", reading({"set", "::tk::dialog::file::__tk_filedialog(selectPath)"}), f2 + ".cancel");
    EXPECT_TRUE(dialogs->open_files("Choose source videos", {{"All files", "*"}}, path_text(folder)).empty());
    EXPECT_EQ(shown, path_text(std::filesystem::canonical(folder)));
  }
  EXPECT_EQ(tk.call({"info", "exists", "::pwned"}), "0");
  EXPECT_EQ(tk.background_errors(), 0);
}

}  // namespace
}  // namespace tavrin
