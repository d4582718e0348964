// The window's size, its layout at the minimum size, the controls' defaults and what
// the shortcuts call.

#include <gtest/gtest.h>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

using testing::Window;

class GuiLayout : public ::testing::Test {
 protected:
  Window w;
};

TEST_F(GuiLayout, Probe) {
  w.open();
  w.call({"wm", "geometry", ".", "680x560"});
  w.tk->update();
  for (const char* p : {".", ".body", ".body.cut.row", ".body.output.options", ".body.output.save", ".body.actions.row", ".body.tabs"}) {
    std::printf("%s req %s x %s  real %s x %s\n", p, w.call({"winfo", "reqwidth", p}).c_str(), w.call({"winfo", "reqheight", p}).c_str(),
                w.call({"winfo", "width", p}).c_str(), w.call({"winfo", "height", p}).c_str());
  }
  std::printf("scaling %s\n", w.call({"tk", "scaling"}).c_str());
  if (getenv("HOLD")) w.tk->run_for(std::chrono::milliseconds(3000));
  std::printf("families %s\n", w.call({"font", "actual", "TkDefaultFont"}).c_str());
}

}  // namespace
}  // namespace tavrin
