// tavrin-cli: plans and renders montages from the command line, without the window.
#include "cli/run.hpp"

int main(int argc, char** argv) { return tavrin::cli::main_entry(argc, argv); }
