#pragma once
// ScriptedDialogs: a Dialogs that never opens a window. It records every dialog in
// order and answers questions and file dialogs from queues filled beforehand; with an
// empty queue a question is answered No and a file dialog is cancelled.

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/dialogs.hpp"

namespace tavrin {

class ScriptedDialogs final : public Dialogs {
 public:
  struct Shown {
    std::string kind;  // "error", "warning", "info", "question", "open", "save"
    std::string title;
    std::string message;  // for "save": the initial file name
    bool operator==(const Shown&) const = default;
    // How a test failure shows one.
    friend std::ostream& operator<<(std::ostream& out, const Shown& shown) {
      return out << shown.kind << " \"" << shown.title << "\": \"" << shown.message << "\"";
    }
  };

  std::vector<Shown> shown;
  // The folder each open and save dialog started in ("" for the toolkit's choice), in order.
  std::vector<std::string> folders;
  // The file types each open and save dialog offered, in order.
  std::vector<std::vector<FileType>> types;
  std::deque<bool> answers;
  std::deque<Choice> choices;  // of Yes/No/Cancel questions
  std::deque<std::vector<std::string>> picks;
  std::deque<std::optional<std::string>> saves;
  // Runs while each dialog is "open", as Tk's nested event loop would; lets a test
  // run the event loop during a modal dialog.
  std::function<void(const Shown&)> while_open;

  void error(const std::string& title, const std::string& message) override {
    record({"error", title, message});
  }
  void warning(const std::string& title, const std::string& message) override {
    record({"warning", title, message});
  }
  void info(const std::string& title, const std::string& message) override { record({"info", title, message}); }
  bool ask_yes_no(const std::string& title, const std::string& message) override {
    record({"question", title, message});
    return take(answers, false);
  }
  Choice ask_yes_no_cancel(const std::string& title, const std::string& message) override {
    record({"question", title, message});
    return take(choices, Choice::no);
  }
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& offered,
                                      const std::string& initial_folder) override {
    folders.push_back(initial_folder);
    types.push_back(offered);
    record({"open", title, ""});
    return take(picks, std::vector<std::string>{});
  }
  std::optional<std::string> save_file(const std::string& title, const std::string&, const std::vector<FileType>& offered,
                                       const std::string& initial_file, const std::string& initial_folder) override {
    folders.push_back(initial_folder);
    types.push_back(offered);
    record({"save", title, initial_file});
    return take(saves, std::optional<std::string>{});
  }

 private:
  void record(Shown dialog) {
    shown.push_back(dialog);
    if (while_open) while_open(dialog);
  }

  template <typename T>
  static T take(std::deque<T>& queue, T otherwise) {
    if (queue.empty()) return otherwise;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }
};

}  // namespace tavrin
