/*
 * Runs the GUI where built in; otherwise prints a notice and succeeds.
 */
#include <cstdio>

#ifdef TAVRIN_HAVE_GUI
#include "gui/app.hpp"
int main(int argc, char** argv) { return tavrin::tavrin_main(argc, argv); }
#else
int main() {
  std::puts("tavrin: the window is not built yet.");
  return 0;
}
#endif
