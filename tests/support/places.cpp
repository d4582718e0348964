// Where this build keeps the tests' fixtures and the programs the tests run, as the
// build folder's own header (test_places.hpp) names them.

#include <filesystem>
#include <string>

#include "support/programs.hpp"
#include "test_places.hpp"

namespace tavrin::fixtures {

std::filesystem::path built_fixtures() { return TAVRIN_TEST_FIXTURES; }
std::string cli_program() { return TAVRIN_CLI_EXE; }
std::string program() { return TAVRIN_EXE; }
std::filesystem::path child_program() { return TAVRIN_TEST_CHILD; }
#ifdef TAVRIN_TEST_WINDOW
std::string window_program() { return TAVRIN_TEST_WINDOW; }
#endif

}  // namespace tavrin::fixtures
