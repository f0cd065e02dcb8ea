#pragma once
// run_shell: one command line through /bin/sh -c in a folder, at most 60
// seconds, everything it printed as one text. It never fails: problems are
// told inside the text, which an employee's model reads as the tool result.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ormex {

struct RunShellLimits {
  std::chrono::milliseconds deadline{60'000};
  // After the command line's own process ends, how long programs it left
  // running may keep its output open before the answer goes without them.
  std::chrono::milliseconds drain{500};
  std::size_t output_cap = 8000;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

std::string run_shell(const std::string& command, const std::string& cwd, const EnvPairs& extra_env,
                      const RunShellLimits& limits = {});

}  // namespace ormex
