#pragma once
// Runs a script in node (QB_NODE, given by the build): its standard output and error.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qb {

inline std::string run_script_in_node(const std::string& text) {
  auto dir = std::filesystem::temp_directory_path() / ("qb-js-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "page.js";
  std::ofstream(file) << text;
  std::string output;
  FILE* pipe = popen((std::string(QB_NODE) + " " + file.string() + " 2>&1").c_str(), "r");
  if (!pipe) return "cannot run node";
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  std::filesystem::remove_all(dir);
  return output;
}

}  // namespace qb
