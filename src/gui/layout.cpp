// The window's arrangement, the notebook with the footage list, and the shortcuts.
//
// Top to bottom the window reads: header; notebook (Footage, Shots); THE CUT row and
// the plan line; the OUTPUT row and the save-to row; the progress bar; the status row
// with Render and Cancel. The three bottom blocks are docked to the bottom before the
// notebook is placed, so when the window is short the notebook gives up height first
// and the Render row stays visible.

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
  for (const auto& column : columns_of_list) {
    root.call({tree, "heading", column.id, "-text", column.heading});
    root.call({tree, "column", column.id, "-width", px(column.width), "-anchor", "center", "-stretch", 0});
  }
  _pack(tree, {"-side", "left", "-fill", "both", "-expand", 1});

  _explain(tips::FOOTAGE, {tree});
  _tooltip(add_button, tips::ADD);
  _tooltip(remove, tips::REMOVE);
  _tooltip(clear, tips::CLEAR);
}

void App::_bind_keys() {
  root.call({"bind", ".", "<Control-o>", _command([this](const tk::Words&) { add_files(); })});
  root.call({"bind", ".", "<Control-Return>", _command([this](const tk::Words&) { start_render(); })});
  root.call({"bind", ".", "<Escape>", _command([this](const tk::Words&) { cancel(); })});
  const std::string back = _command([this](const tk::Words&) { undo(); });
  const std::string again = _command([this](const tk::Words&) { redo(); });
  // With Shift the letter comes as a capital.
  for (const auto& [key, command] : {std::pair{"<Control-z>", back}, {"<Control-Z>", again}, {"<Control-y>", again}})
    root.call({"bind", ".", key, command});
  root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", _command([this](const tk::Words&) { on_close(); })});
}

}  // namespace tavrin
