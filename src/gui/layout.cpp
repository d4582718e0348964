// The window's arrangement, the notebook with the footage list, and the shortcuts.
//
// Top to bottom the window reads: header; notebook (Footage, Shots); THE CUT row and
// the plan line; the OUTPUT row and the save-to row; the progress bar; the status row
// with Render and Cancel. The three bottom blocks are docked to the bottom before the
// notebook is placed, so when the window is short the notebook gives up height first
// and the Render row stays visible.

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "gui/app.hpp"
#include "gui/tip_texts.hpp"

namespace tavrin {

void App::_build() {
  const std::string body = _widget("ttk::frame", ".body", {"-padding", PAD});
  _pack(body, {"-fill", "both", "-expand", 1});

  const std::string header = _widget("ttk::frame", body + ".header");
  _pack(header, {"-side", "top", "-fill", "x"});
  _pack(_widget("ttk::label", header + ".title", {"-text", "tavrin", "-style", "Title.TLabel"}), {"-side", "left"});
  _pack(_widget("ttk::label", header + ".tag", {"-text", "  a montage, cut from your footage", "-style", "Muted.TLabel"}),
        {"-side", "left", "-pady", tk::list({px(6), 0})});
  // Cut files, at the top right where a document's Open and Save are looked for, and the
  // export of the cut to an editor beside them.
  const std::string save_cut_button = _widget(
      "ttk::button", header + ".save_cut",
      {"-text", "Save cut…", "-command", _command([this](const tk::Words&) { save_cut(); })});
  open_cut_button = _widget("ttk::button", header + ".open_cut",
                            {"-text", "Open cut…", "-command", _command([this](const tk::Words&) { open_cut(); })});
  const std::string export_button = _widget(
      "ttk::button", header + ".export",
      {"-text", "Export timeline…", "-command", _command([this](const tk::Words&) { export_timeline(); })});
  _pack(export_button, {"-side", "right", "-anchor", "s"});
  _pack(save_cut_button, {"-side", "right", "-anchor", "s", "-padx", tk::list({0, px(4)})});
  _pack(open_cut_button, {"-side", "right", "-anchor", "s", "-padx", tk::list({0, px(4)})});
  _tooltip(open_cut_button, tips::OPEN_CUT);
  _tooltip(save_cut_button, tips::SAVE_CUT);
  _tooltip(export_button, tips::EXPORT_TIMELINE);

  const tk::Obj above = tk::list({PAD, 0});
  const std::string actions = _widget("ttk::frame", body + ".actions");
  _build_actions(actions);
  _pack(actions, {"-side", "bottom", "-fill", "x", "-pady", above});

  const std::string output_block = _widget("ttk::frame", body + ".output");
  _build_output(output_block);
  _pack(output_block, {"-side", "bottom", "-fill", "x", "-pady", above});

  const std::string cut = _widget("ttk::frame", body + ".cut");
  _build_recipe(cut);
  _pack(cut, {"-side", "bottom", "-fill", "x", "-pady", above});

  tabs = _widget("ttk::notebook", body + ".tabs");
  _build_tabs(tabs);
  _pack(tabs, {"-side", "top", "-fill", "both", "-expand", 1, "-pady", above});
}

void App::_build_tabs(const std::string& parent) {
  const std::string footage = _widget("ttk::frame", parent + ".footage", {"-padding", PAD});
  const std::string shots = _widget("ttk::frame", parent + ".shots", {"-padding", 0});
  root.call({parent, "add", footage, "-text", "Footage"});
  root.call({parent, "add", shots, "-text", "Shots"});
  _build_footage(footage);
  _build_shots(shots);
  root.call({parent, "select", footage});
}

void App::_build_footage(const std::string& parent) {
  // The button column goes in first so that the list, which grows, takes what is left.
  const std::string buttons = _widget("ttk::frame", parent + ".buttons");
  _pack(buttons, {"-side", "right", "-fill", "y", "-padx", tk::list({PAD, 0})});
  add_button = _widget("ttk::button", buttons + ".add",
                       {"-text", "Add files…", "-command", _command([this](const tk::Words&) { add_files(); })});
  const std::string remove = _widget("ttk::button", buttons + ".remove",
                                     {"-text", "Remove", "-command",
                                      _command([this](const tk::Words&) { remove_selected(); })});
  const std::string clear = _widget("ttk::button", buttons + ".clear",
                                    {"-text", "Clear", "-command",
                                     _command([this](const tk::Words&) { clear_sources(); })});
  _pack(add_button, {"-side", "top", "-fill", "x"});
  _pack(remove, {"-side", "top", "-fill", "x", "-pady", px(4)});
  _pack(clear, {"-side", "top", "-fill", "x"});

  tree = _widget("ttk::treeview", parent + ".tree",
                 {"-columns", tk::list({"duration", "size", "fps", "audio"}), "-height", 5, "-selectmode", "extended"});
  root.call({tree, "heading", "#0", "-text", "File"});
  root.call({tree, "column", "#0", "-width", px(250), "-minwidth", px(140), "-stretch", 1});
  const struct {
    const char* id;
    const char* heading;
    int width;
  } columns_of_list[] = {{"duration", "Length", 74}, {"size", "Size", 100}, {"fps", "FPS", 54}, {"audio", "Audio", 58}};
  _fixed_columns = 0;
  for (const auto& column : columns_of_list) {
    root.call({tree, "heading", column.id, "-text", column.heading});
    root.call({tree, "column", column.id, "-width", px(column.width), "-anchor", "center", "-stretch", 0});
    _fixed_columns += px(column.width);
  }
  // A name too long for its column loses its middle to "…", and the pointer on a row
  // shows the file's whole path.
  root.call({"bind", tree, "<Configure>", _command([this](const tk::Words&) { _fit_rows(); })});
  _pack(tree, {"-side", "left", "-fill", "both", "-expand", 1});

  // The scroll bar shows only while rows are out of view, between the list and the buttons.
  footage_scroll = _widget("ttk::scrollbar", parent + ".scroll",
                           {"-orient", "vertical", "-command", tk::list({tree, "yview"})});
  root.call({tree, "configure", "-yscrollcommand", _command([this](const tk::Words& words) {
               if (words.size() < 2) return;
               root.call({footage_scroll, "set", words[0], words[1]});
               const bool all_in_view = num::parse_number(words[0]).value_or(0.0) <= 0.0 &&
                                        num::parse_number(words[1]).value_or(1.0) >= 1.0;
               const bool shown = root.call({"winfo", "manager", footage_scroll}) == "pack";
               if (all_in_view && shown) {
                 root.call({"pack", "forget", footage_scroll});
               } else if (!all_in_view && !shown) {
                 root.call({"pack", footage_scroll, "-side", "right", "-fill", "y", "-before", tree});
               }
             })});

  // The list's own keys: Delete removes the selected files, Ctrl+A selects every row
  // (with Caps Lock too); a double click plays the file under the pointer.
  const std::string remove_rows = _command([this](const tk::Words&) { remove_selected(); });
  const std::string select_all = _command([this](const tk::Words&) {
    const std::vector<std::string> rows = root.call_list({tree, "children", ""});
    root.call({tree, "selection", "set", tk::list(std::vector<tk::Arg>(rows.begin(), rows.end()))});
  });
  for (const char* key : {"<Delete>", "<KP_Delete>"}) root.call({"bind", tree, key, remove_rows});
  for (const char* key : {"<Control-a>", "<Control-A>"}) root.call({"bind", tree, key, select_all});
  const std::string play_row = _command([this](const tk::Words& words) {
    if (words.empty()) return;
    const std::string row = root.call({tree, "identify", "row", 0, words[0]});
    if (row.empty()) return;
    _play_source(static_cast<std::size_t>(num::parse_number(root.call({tree, "index", row})).value_or(-1.0)));
  });
  root.call({"bind", tree, "<Double-Button-1>", play_row + " %y"});

  _tooltip_at(tree, [this](int x, int y) {
    const std::string row = root.call({tree, "identify", "row", x, y});
    if (row.empty()) return std::string(tips::FOOTAGE);
    const auto index = static_cast<std::size_t>(num::parse_number(root.call({tree, "index", row})).value_or(-1.0));
    return index < sources.size() ? path_text(sources[index].path()) : std::string();
  });
  _tooltip(add_button, tips::ADD);
  _tooltip(remove, tips::REMOVE);
  _tooltip(clear, tips::CLEAR);
}

void App::_bind_main(const std::string& event, const std::string& script) {
  root.call({"bind", ".", event, script});
  _main_bindings.insert(event);
}

void App::_bind_keys() {
  // The letters also with Caps Lock on (they come as capitals), Return also from the keypad.
  const std::string add = _command([this](const tk::Words&) { add_files(); });
  const std::string render = _command([this](const tk::Words&) { start_render(); });
  for (const char* key : {"<Control-o>", "<Control-O>"}) _bind_main(key, add);
  for (const char* key : {"<Control-Return>", "<Control-KP_Enter>"}) _bind_main(key, render);
  _bind_main("<Escape>", _command([this](const tk::Words&) { cancel(); }));
  // Ctrl+Shift+O is more particular than Ctrl+O (with Caps Lock), so each keeps its own.
  const std::string keep = _command([this](const tk::Words&) { save_cut(); });
  const std::string reopen = _command([this](const tk::Words&) { open_cut(); });
  for (const char* key : {"<Control-s>", "<Control-S>"}) _bind_main(key, keep);
  for (const char* key : {"<Control-Shift-O>", "<Control-Shift-o>"}) _bind_main(key, reopen);
  const std::string back = _command([this](const tk::Words&) { undo(); });
  const std::string again = _command([this](const tk::Words&) { redo(); });
  // With Shift the letter comes as a capital.
  for (const auto& [key, command] : {std::pair{"<Control-z>", back}, {"<Control-Z>", again}, {"<Control-y>", again}})
    _bind_main(key, command);
  root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", _command([this](const tk::Words&) { on_close(); })});
}

}  // namespace tavrin
