// The three blocks docked at the bottom of the window: THE CUT with the plan line,
// OUTPUT with the save-to row, and the action block with progress, status, Render and
// Cancel.

#include "gui/app.hpp"
#include "gui/tip_texts.hpp"
#include "media/output_shape.hpp"
#include "render/settings.hpp"

namespace tavrin {

// Fills the variables first, since the widgets below bind to them by name(), and only then packs
// the row. The write handlers come last, after the start values are in place.
void App::_build_recipe(const std::string& parent) {
  // The remembered values (the defaults when there are none); the seed starts blank.
  total = _value("total", _kept.recipe.total);
  clip = _value("clip", _kept.recipe.clip);
  // A switch is held as the text "1" or "0", the same two texts its checkbutton writes through
  // -onvalue and -offvalue. Code that sets one must use these texts, or the box will not show as
  // ticked.
  shuffle = _value("shuffle", _kept.recipe.shuffle ? "1" : "0");
  cut_at_pauses = _value("cut_at_pauses", _kept.recipe.cut_at_pauses ? "1" : "0");
  shot_check = _value("shot_check", _kept.recipe.shot_check ? "1" : "0");
  seed = _value("seed", "");

  const std::string row = _widget("ttk::frame", parent + ".row");
  _pack(row, {"-side", "top", "-fill", "x"});
  auto label = [&](const std::string& name, const char* text) {
    return _widget("ttk::label", row + "." + name, {"-text", text});
  };
  // Widgets packed with -side left line up in the order of the calls. A two-part padx is the space
  // left and right of the widget, so {0, PAD} leaves a gap only after it.
  auto left = [&](const std::string& widget, tk::Obj padx) { _pack(widget, {"-side", "left", "-padx", padx}); };

  const std::string heading = _widget("ttk::label", row + ".heading", {"-text", "THE CUT", "-style", "Section.TLabel"});
  left(heading, tk::list({0, PAD}));

  const std::string total_label = label("total_label", "total");
  // -from and -to bound the arrows, not the keyboard: from 60 an arrow goes to 65, but typed text
  // may be 0, 99999 or no number at all. Whoever reads the variable has to parse and check it.
  const std::string total_box = _widget("ttk::spinbox", row + ".total",
                                        {"-from", 1, "-to", 36000, "-increment", 5, "-width", 6, "-textvariable",
                                         total.name()});
  const std::string total_unit = label("total_unit", "sec");
  left(total_label, tk::list({0, 0}));
  left(total_box, tk::list({px(4), px(4)}));
  left(total_unit, tk::list({0, px(10)}));

  const std::string clip_label = label("clip_label", "each clip");
  const std::string clip_box = _widget("ttk::spinbox", row + ".clip",
                                       {"-from", 0.1, "-to", 600, "-increment", 0.5, "-width", 6, "-textvariable",
                                        clip.name()});
  const std::string clip_unit = label("clip_unit", "sec");
  left(clip_label, tk::list({0, 0}));
  left(clip_box, tk::list({px(4), px(4)}));
  left(clip_unit, tk::list({0, px(12)}));

  // The three boxes on a line of their own below the lengths and the seed, which keeps
  // the row within the window's least width.
  const std::string boxes = _widget("ttk::frame", row + ".boxes");
  // The checkbuttons are children of the row, yet -in places them inside the boxes frame, their
  // sibling. Tk stacks later siblings higher, so the frame must be created before them; created
  // after, it would cover them.
  const auto boxed = [&](const std::string& widget, tk::Obj padx) {
    _pack(widget, {"-in", boxes, "-side", "left", "-padx", padx});
  };
  // Tk runs -command when the user works the box, not when code writes the variable. Code that
  // sets shuffle itself has to call for the follow-up on its own.
  const std::string shuffle_box = _widget(
      "ttk::checkbutton", row + ".shuffle",
      {"-text", "shuffle", "-variable", shuffle.name(), "-onvalue", "1", "-offvalue", "0", "-command",
       _command([this](const tk::Words&) { _shuffle_changed(); })});
  boxed(shuffle_box, tk::list({0, px(10)}));
  const std::string cut_at_pauses_box = _widget(
      "ttk::checkbutton", row + ".cut_at_pauses",
      {"-text", "cut at pauses", "-variable", cut_at_pauses.name(), "-onvalue", "1", "-offvalue", "0", "-command",
       _command([this](const tk::Words&) { _snap_changed(); })});
  boxed(cut_at_pauses_box, tk::list({0, px(10)}));
  const std::string shot_check_box = _widget(
      "ttk::checkbutton", row + ".shot_check",
      {"-text", "Skip unusable shots", "-variable", shot_check.name(), "-onvalue", "1", "-offvalue", "0", "-command",
       _command([this](const tk::Words&) {
         // Tk has already switched the variable when the command runs, so get() gives the new
         // state: ticking the box reads "1" and passes "skipping unusable shots".
         _replan(shot_check.get() == "1" ? "skipping unusable shots" : "keeping every shot");
       })});
  boxed(shot_check_box, tk::list({0, 0}));

  const std::string seed_label = label("seed_label", "seed");
  const std::string seed_entry = _widget("ttk::entry", row + ".seed", {"-width", 8, "-textvariable", seed.name()});
  left(seed_label, tk::list({0, 0}));
  left(seed_entry, tk::list({px(4), px(4)}));
  // The packer hands out space in packing order. -before puts this frame ahead of the heading, so
  // it takes a strip along the whole bottom first; packed last in the plain way, it would get only
  // what is left to the right of the seed box.
  _pack(boxes, {"-side", "bottom", "-fill", "x", "-pady", tk::list({px(4), 0}), "-before", heading});

  // The plan line wraps at the width it has, and its row keeps the height of two lines,
  // so that the rows above it do not move when a summary takes one line more or less.
  const std::string plan_row = _widget("ttk::frame", parent + ".plan_row");
  _pack(plan_row, {"-side", "top", "-fill", "x", "-pady", tk::list({px(6), 0})});
  _hold_lines(plan_row, "Plan.TLabel", 2);
  plan_label = _widget("ttk::label", plan_row + ".plan",
                       {"-text", "", "-style", "Plan.TLabel", "-wraplength", px(660), "-justify", "left", "-anchor", "w"});
  // The label takes all the free width of the row, and the north anchor keeps a one-line summary
  // at the top of the two-line space instead of centred in it.
  _pack(plan_label, {"-side", "left", "-fill", "x", "-expand", 1, "-anchor", "n"});
  _wrap_to_width(plan_label);

  // These run on every write, by the user or by code. Typing 120 into an empty box writes "1",
  // "12" and "120", so the handler asks for a scheduled replan three times. The three switches are
  // left out because their own commands react to them.
  for (const tk::Var* value : {&total, &clip, &seed}) _on_write(*value, [this] { _schedule_replan(); });

  _explain(tips::THE_CUT, {heading});
  _explain(tips::TOTAL, {total_label, total_box, total_unit});
  _explain(tips::EACH_CLIP, {clip_label, clip_box, clip_unit});
  _tooltip(shuffle_box, tips::SHUFFLE);
  _tooltip(cut_at_pauses_box, tips::CUT_AT_PAUSES);
  _tooltip(shot_check_box, tips::SHOT_CHECK);
  _explain(tips::SEED, {seed_label, seed_entry});
  _explain(tips::PLAN, {plan_label});
}

// Each control is tied to its variable alone, so a change reaches the rest of the window through
// the write handlers near the end. Quality and the output path get no handler here.
void App::_build_output(const std::string& parent) {
  size = _value("size", _kept.output.size);
  // The start text comes from fit_text, while the drop-down below spells out "crop" and "pad". The
  // spellings must agree, or the box would show a value that its list does not offer.
  fit = _value("fit", fit_text(_kept.output.fit));
  quality = _value("quality", _kept.output.quality);
  mute = _value("mute", _kept.output.mute ? "1" : "0");
  loudness = _value("loudness", _kept.output.even_loudness ? "1" : "0");
  output = _value("output", "");

  const std::string row = _widget("ttk::frame", parent + ".options");
  _pack(row, {"-side", "top", "-fill", "x"});
  const std::string heading = _widget("ttk::label", row + ".heading", {"-text", "OUTPUT", "-style", "Section.TLabel"});
  _pack(heading, {"-side", "left", "-padx", tk::list({0, PAD})});

  // Each drop-down after its label, as the lengths of the cut are.
  auto choice = [&](const std::string& name, const tk::Var& value, tk::Obj choices, int width, int after) {
    // The name serves both as the label's text and as part of the widget paths: "size" gives
    // row.size_label and row.size. The tips at the end build the label paths again by hand, so a
    // renamed choice must be changed there too.
    _pack(_widget("ttk::label", row + "." + name + "_label", {"-text", name}), {"-side", "left"});
    // With readonly the user can only pick from the list, but a value written by code is shown
    // unchecked.
    const std::string box = _widget("ttk::combobox", row + "." + name,
                                    {"-state", "readonly", "-values", std::move(choices), "-width", width,
                                     "-textvariable", value.name()});
    _pack(box, {"-side", "left", "-padx", tk::list({px(4), px(after)})});
    return box;
  };
  // The output size presets and the quality names, in their order.
  std::vector<tk::Arg> sizes, qualities;
  // The same tables decide which remembered names are accepted on loading, so a new entry becomes
  // both selectable here and valid in the settings file.
  for (const SizePreset& preset : SIZE_PRESETS) sizes.emplace_back(preset.name);
  for (const QualityLevel& level : QUALITY) qualities.emplace_back(level.name);
  const std::string size_box = choice("size", size, tk::list(sizes), 8, 6);
  const std::string fit_box = choice("fit", fit, tk::list({"crop", "pad"}), 5, 6);
  const std::string quality_box = choice("quality", quality, tk::list(qualities), 9, 10);
  const std::string mute_box = _widget("ttk::checkbutton", row + ".mute",
                                       {"-text", "no audio", "-variable", mute.name(), "-onvalue", "1", "-offvalue", "0"});
  _pack(mute_box, {"-side", "left", "-padx", tk::list({0, px(10)})});
  const std::string loudness_box =
      _widget("ttk::checkbutton", row + ".loudness",
              {"-text", "Even out loudness", "-variable", loudness.name(), "-onvalue", "1", "-offvalue", "0"});
  _pack(loudness_box, {"-side", "left"});

  const std::string save = _widget("ttk::frame", parent + ".save");
  _pack(save, {"-side", "top", "-fill", "x", "-pady", tk::list({px(6), 0})});
  const std::string save_label = _widget("ttk::label", save + ".label", {"-text", "save to"});
  const std::string browse = _widget("ttk::button", save + ".browse",
                                     {"-text", "Browse…", "-command",
                                      _command([this](const tk::Words&) { choose_output(); })});
  const std::string path_entry = _widget("ttk::entry", save + ".path", {"-textvariable", output.name()});
  _pack(save_label, {"-side", "left", "-padx", tk::list({0, px(6)})});
  // Browse is packed before the path entry, which expands into the rest. In a narrow window the
  // entry then gives up its width first and the button stays whole.
  _pack(browse, {"-side", "right"});
  _pack(path_entry, {"-side", "left", "-fill", "x", "-expand", 1, "-padx", tk::list({0, px(6)})});

  for (const tk::Var* value : {&size, &fit}) _on_write(*value, [this] { _output_changed(); });
  // Either switch can make measuring necessary, so both ask for it. The call returns at once when
  // nothing is missing or a worker is already busy; a change made meanwhile is picked up when that
  // worker reports back, because its event asks again.
  for (const tk::Var* value : {&mute, &loudness}) _on_write(*value, [this] { _measure_loudness(); });

  _explain(tips::OUTPUT, {heading});
  _explain(tips::SIZE, {size_box, row + ".size_label"});
  _explain(tips::FIT, {fit_box, row + ".fit_label"});
  _explain(tips::QUALITY, {quality_box, row + ".quality_label"});
  _tooltip(mute_box, tips::MUTE);
  _tooltip(loudness_box, tips::EVEN_LOUDNESS);
  _explain(tips::SAVE_TO, {save_label, path_entry});
}

void App::_build_actions(const std::string& parent) {
  // The bar counts in thousandths: a value of 500 is half done, and one step is a tenth of a
  // percent.
  progress = _widget("ttk::progressbar", parent + ".progress",
                     {"-orient", "horizontal", "-mode", "determinate", "-maximum", 1000, "-value", 0});
  _pack(progress, {"-side", "top", "-fill", "x"});

  const std::string row = _widget("ttk::frame", parent + ".row");
  _pack(row, {"-side", "top", "-fill", "x", "-pady", tk::list({px(6), 0})});
  // The buttons are packed before the status line so that a long message wraps
  // beside them instead of pushing Render and Cancel out of the window.
  cancel_button = _widget("ttk::button", row + ".cancel",
                          {"-text", "Cancel", "-command", _command([this](const tk::Words&) { cancel(); })});
  // Cancel starts disabled, as no render is running when the window is built.
  root.call({cancel_button, "state", "disabled"});
  render_button = _widget("ttk::button", row + ".render",
                          {"-text", "Render", "-style", "Primary.TButton", "-command",
                           _command([this](const tk::Words&) { start_render(); })});
  status = _widget("ttk::label", row + ".status", {"-text", "Ready.", "-style", "Muted.TLabel"});
  // Shown once a montage has been written (packed then, before the status line).
  play_button = _widget("ttk::button", row + ".play",
                        {"-text", "▶ Play montage", "-command", _command([this](const tk::Words&) { _play_montage(); })});
  // With -side right the first widget packed ends up outermost: Cancel stands at the edge and
  // Render to its left, with the gap of px(6) between them.
  _pack(cancel_button, {"-side", "right"});
  _pack(render_button, {"-side", "right", "-padx", tk::list({0, px(6)})});
  // The status row keeps the height of two lines: a message that wraps moves nothing.
  _hold_lines(row, "Plan.TLabel", 2);
  // The status label gets the width the buttons leave over, which is the width its text has to
  // wrap in.
  _pack(status, {"-side", "left", "-fill", "x", "-expand", 1, "-padx", tk::list({0, PAD})});
  _wrap_to_width(status);

  _tooltip(cancel_button, tips::CANCEL);
  _tooltip(render_button, tips::RENDER);
  _tooltip(play_button, "Plays the montage just written, with sound.");
}

}  // namespace tavrin
