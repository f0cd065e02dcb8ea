// run_shell("true") through the host command, against a direct spawn of
// `sh -c true` that only waits for it (no pipes, no environment work), taking
// turns round by round after a warm-up.
//
//   bench_run_shell [runs per round] [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host_commands.h"

// Times two ways of running the same trivial shell command and compares them as microseconds per
// run. Each round function starts its runs strictly one after another, waits for each to finish,
// and returns the elapsed time divided by the run count. The main function collects one figure per
// side per round, then reports both medians and their ratio.
extern char** environ;

using ormex::Json;
using ormex::Result;

namespace {

using Clock = std::chrono::steady_clock;

double host_round(int runs, const std::string& cwd) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    // The callback holds its own reference, so the promise stays alive even if get() returns here
    // before set_value has finished on another thread.
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto future = promise->get_future();
    ormex::handle_host_command("run_shell", {"main", "ormex://localhost", true},
                               {{"command", "true"}, {"cwd", cwd}, {"extraEnv", Json::array()}},
                               [promise](Result<Json> r) { promise->set_value(std::move(r)); });
    auto r = future.get();
    // An error or any other text ends the program with exit code 1, so failed runs never enter the
    // averages.
    if (!r.ok() || *r != Json("(command finished, exit 0)")) {
      std::fprintf(stderr, "unexpected answer: %s\n", r.ok() ? r->dump().c_str() : r.error().c_str());
      std::exit(1);
    }
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

double direct_round(int runs) {
  const auto start = Clock::now();
  char sh[] = "sh", c[] = "-c", t[] = "true";
  char* argv[] = {sh, c, t, nullptr};
  for (int i = 0; i < runs; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) std::exit(1);
    int status;
    // Waiting puts the child's whole run inside the measured time and reaps it before the next
    // spawn.
    waitpid(pid, &status, 0);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

// Takes a copy, so sorting leaves the caller's round order alone. With 5 rounds it picks index 2,
// the middle; with 4, also index 2, the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 1;

  host_round(runs / 10, cwd);
  direct_round(runs / 10);
  std::vector<double> host, direct;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      host.push_back(host_round(runs, cwd));
      direct.push_back(direct_round(runs));
    } else {
      direct.push_back(direct_round(runs));
      host.push_back(host_round(runs, cwd));
    }
    std::printf("round %d: run_shell %.1f µs, direct spawn %.1f µs\n", r + 1, host.back(), direct.back());
  }
  const double h = median(host), d = median(direct);
  std::printf("run_shell(\"true\"):      %.1f µs/run (median of %d rounds of %d)\n", h, rounds, runs);
  std::printf("direct spawn sh -c true: %.1f µs/run\n", d);
  std::printf("ratio = %.2f  (goal ≤ 1.50)\n", h / d);
  return 0;
}
