// Process entry of the desktop host.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "shell/app.h"

int main(int argc, char** argv) {
  int code = qb::exit_startup_failure;
  try {
    code = qb::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "error while running the application\n");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still hold transfers; the loop is the end of the program.
  std::_Exit(code);
}
