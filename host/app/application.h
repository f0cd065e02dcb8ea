#pragma once
// Start-up, the event loop and exit of the host.
#include <string>
#include <vector>

#include "asset_table.h"

namespace ormex {

struct LaunchOptions {
  // Started by the end-to-end tests' WebDriver: automation allowed, software
  // rendering, and a second instance may run beside the first.
  bool automation = false;
  std::vector<std::string> args;  // program path first, "--automation" removed
};

LaunchOptions parse_launch(int argc, char** argv);

// Runs the application on the given front-end files; returns the process's exit status.
int run_application(int argc, char** argv, AssetTable assets);

}  // namespace ormex
