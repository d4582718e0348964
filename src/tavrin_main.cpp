#include <cstdio>

#ifdef TAVRIN_HAVE_GUI
#include "gui/app.hpp"
int main() { return tavrin::tavrin_main(); }
#else
int main() {
  std::puts("tavrin: the window is not built yet.");
  return 0;
}
#endif
