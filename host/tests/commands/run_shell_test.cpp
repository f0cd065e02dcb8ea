// run_shell against real /bin/sh processes.
#include "run_shell.h"

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace ormex {
namespace {

using test::TempDir;

// Checks the text that a shell command gives back, first by direct calls and then through the
// dispatcher. The table compares whole answers, while the single tests look at child processes,
// full pipes and parallel runs. A command that cannot start still answers with plain text, whereas
// malformed arguments come back as an error result. Tests that leave a program behind write its
// pid to a file in the temporary folder, so that it can be found and killed.
const std::string kMarker = "\n\xE2\x80\xA6(output truncated)";
// The wording is fixed: it says 60 seconds even in the cases that stop after one. The leading line
// break is part of it, so "started\n" is followed by an empty line.
const std::string kTimedOutLine = "\nCommand timed out after 60 seconds and was stopped.";

// Most deadline cases run with a one-second limit; the real 60-second limit
// has one test of its own below.
RunShellLimits quick_deadline() {
  RunShellLimits limits;
  limits.deadline = std::chrono::seconds(1);
  return limits;
}

// The last two fields have defaults, so a row that wants the short deadline has to write out an
// empty `env` first.
struct ShellCase {
  const char* name;
  std::string command;
  std::string expected;
  EnvPairs env = {};
  bool short_deadline = false;
};

std::vector<ShellCase> shell_cases() {
  // The cut keeps 8000 bytes and the marker comes on top. After 7999 letters a two-byte character
  // straddles the limit, so it is dropped whole and 7999 bytes remain. Standard error follows
  // standard output after a line break, so long output pushes errors, and the time-out line too,
  // past the cut. Blankness is judged on the whole output: 20000 blanks and an x count as text.
  // Death by signal shows as 128 plus its number, here 128 + 9 = 137.
  return {
      {"echo_keeps_line_break", "echo hi", "hi\n"},
      {"silent_exit_code", "exit 3", "(command finished, exit 3)"},
      {"blank_output_counts_as_empty", "printf ' \\n\\t\\n'", "(command finished, exit 0)"},
      {"unicode_blank_counts_as_empty", "printf '\\302\\240\\342\\200\\250'", "(command finished, exit 0)"},
      {"stdout_then_stderr", "echo b >&2; echo a", "a\n\nb\n"},
      {"stderr_only", "echo oops >&2; exit 1", "oops\n"},
      {"nonzero_exit_with_output_is_not_mentioned", "echo out; exit 5", "out\n"},
      {"killed_by_signal", "kill -9 $$", "(command finished, exit 137)"},
      {"exactly_8000_bytes", "head -c 8000 /dev/zero | tr '\\0' x", std::string(8000, 'x')},
      {"8001_bytes_are_cut", "head -c 8001 /dev/zero | tr '\\0' x", std::string(8000, 'x') + kMarker},
      {"multibyte_character_across_the_cut_is_dropped",
       "head -c 7999 /dev/zero | tr '\\0' x; printf '\\303\\251'", std::string(7999, 'x') + kMarker},
      {"long_stdout_pushes_stderr_out", "head -c 9000 /dev/zero | tr '\\0' x; echo err >&2",
       std::string(8000, 'x') + kMarker},
      {"blanks_then_text_is_not_blank", "head -c 20000 /dev/zero | tr '\\0' ' '; printf x",
       std::string(8000, ' ') + kMarker},
      {"invalid_utf8_becomes_replacement", "printf 'a\\377b'", "a\xEF\xBF\xBD" "b"},
      {"quotes_reach_the_shell", "printf '%s|' \"a b\" 'c  d'", "a b|c  d|"},
      {"later_pair_for_a_name_wins", "printf %s \"$ORMEX_T\"", "2", {{"ORMEX_T", "1"}, {"ORMEX_T", "2"}}},
      // Linux names are case-sensitive: both variables exist.
      {"names_differing_in_case_are_distinct", "printf %s \"$ormex_t$ORMEX_T\"", "12",
       {{"ormex_t", "1"}, {"ORMEX_T", "2"}}},
      {"stdin_is_the_null_device", "cat; echo done", "done\n"},
      {"timeout_without_output", "sleep 90", kTimedOutLine, {}, true},
      {"timeout_keeps_output", "echo started; sleep 90", "started\n" + kTimedOutLine, {}, true},
      {"timeout_after_long_output_is_cut", "head -c 20000 /dev/zero | tr '\\0' x; sleep 90",
       std::string(8000, 'x') + kMarker, {}, true},
  };
}

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class RunShellTable : public ::testing::TestWithParam<ShellCase> {};

TEST_P(RunShellTable, Answers) {
  const ShellCase& c = GetParam();
  TempDir dir;
  const RunShellLimits limits = c.short_deadline ? quick_deadline() : RunShellLimits{};
  EXPECT_EQ(run_shell(c.command, dir.path(), c.env, limits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunShellTable, ::testing::ValuesIn(shell_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RunShell, RedirectionWritesIntoTheWorkingFolder) {
  TempDir dir;
  EXPECT_EQ(run_shell("echo \"a b\" > out.txt", dir.path(), {}), "(command finished, exit 0)");
  EXPECT_EQ(test::read_file(dir.file("out.txt")), "a b\n");
}

TEST(RunShell, MissingFolderIsReportedInTheText) {
  TempDir dir;
  EXPECT_EQ(run_shell("echo hi", dir.file("no/such/folder"), {}),
            "Failed to run command: No such file or directory (os error 2)");
}

TEST(RunShell, BadVariableNameIsReportedInTheText) {
  TempDir dir;
  // An environment entry is stored as name=value, so A=B with the value 1 would read back as A
  // with the value B=1.
  EXPECT_EQ(run_shell("echo hi", dir.path(), {{"A=B", "1"}}),
            "Failed to run command: invalid environment variable name \"A=B\"");
}

TEST(RunShell, BackgroundChildHoldingThePipesDoesNotHoldTheAnswer) {
  TempDir dir;
  // Declared after `dir` so that it is destroyed first: it needs the pid file, which disappears
  // with the folder.
  test::KillOnExit cleanup{dir.file("pid")};
  // The sleep inherits both output pipes, so end of file would not come for 200 seconds. The
  // answer has to follow the shell's own exit instead.
  const std::string out = run_shell("sleep 200 & echo $! > pid; echo hi", dir.path(), {});
  EXPECT_EQ(out, "hi\n");
  // The background program is left alone: it was still running when the
  // answer came, so the answer did not wait for it.
  auto pid = test::pid_from_file(dir.file("pid"));
  ASSERT_TRUE(pid);
  EXPECT_TRUE(test::process_exists(*pid));
}

TEST(RunShell, DeadlineStopsTheWholeProcessGroup) {
  TempDir dir;
  test::KillOnExit cleanup{dir.file("pid")};
  const std::string out = run_shell("sleep 90 & echo $! > pid; sleep 90", dir.path(), {}, quick_deadline());
  EXPECT_EQ(out, kTimedOutLine);
  auto pid = test::pid_from_file(dir.file("pid"));
  ASSERT_TRUE(pid);
  // wait_gone gives up after 10 seconds, long before the sleep would end by itself, so success
  // means it was killed.
  EXPECT_TRUE(test::wait_gone(*pid));
}

TEST(RunShell, DeadlineDoesNotWaitForAProgramThatLeftTheGroup) {
  TempDir dir;
  // The inner shell writes its own pid and then becomes the sleep through exec, so the file names
  // the very process to kill here.
  test::KillOnExit cleanup{dir.file("pid")};
  // setsid puts the sleep in a group of its own, out of reach of the group
  // kill, while it still holds the output pipes.
  const std::string out =
      run_shell("setsid sh -c 'echo $$ > pid; exec sleep 90' & sleep 90", dir.path(), {}, quick_deadline());
  EXPECT_EQ(out, kTimedOutLine);
}

TEST(RunShell, LargeOutputIsReadWhileTheCommandRuns) {
  TempDir dir;
  // 10 MB would block forever on a full pipe if nobody emptied it.
  const std::string out = run_shell("head -c 10000000 /dev/zero | tr '\\0' y; echo done >&2", dir.path(), {});
  EXPECT_EQ(out, std::string(8000, 'y') + kMarker);
}

// Through the dispatcher: argument errors, the real 60-second limit, and many
// runs at once.
TEST(RunShellCommand, ArgumentErrorsAnswerBeforeAnyWork) {
  TempDir dir;
  // A command that ran despite its bad arguments would create this file.
  const std::string marker = dir.file("ran");
  const Json good_env = Json::array();
  struct Row {
    Json args;
    std::string expected;
  } rows[] = {
      {{{"cwd", dir.path()}, {"extraEnv", good_env}},
       "invalid args `command` for command `run_shell`: expected a string"},
      {{{"command", "touch " + marker}, {"extraEnv", good_env}},
       "invalid args `cwd` for command `run_shell`: expected a string"},
      {{{"command", "touch " + marker}, {"cwd", dir.path()}, {"extraEnv", {{"A"}}}},
       "invalid args `extraEnv` for command `run_shell`: expected an array of [name, value] string pairs"},
      {{{"command", "touch " + marker}, {"cwd", dir.path()}},
       "invalid args `extraEnv` for command `run_shell`: expected an array of [name, value] string pairs"},
      {{{"command", 5}, {"cwd", dir.path()}, {"extraEnv", good_env}},
       "invalid args `command` for command `run_shell`: expected a string"},
  };
  for (const auto& row : rows) {
    auto r = test::call("run_shell", row.args);
    ASSERT_FALSE(r.ok()) << row.args.dump();
    EXPECT_EQ(r.error(), row.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunShellCommand, AnswersTheTextAsItsResult) {
  TempDir dir;
  // Plain braces around string-first pairs make a JSON object, as they do for the arguments here,
  // so the array has to be spelled out.
  auto r = test::call("run_shell", {{"command", "echo $ORMEX_K"}, {"cwd", dir.path()}, {"extraEnv", Json::array({Json::array({"ORMEX_K", "v"})})}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Json("v\n"));
}

TEST(RunShellCommand, ManyRunsProceedAtOnce) {
  // Each run waits until all of them have started: with any fixed number of
  // threads below the count, they would only end at the 60-second limit.
  TempDir dir;
  constexpr int kRuns = 24;
  // The folder starts empty and each run adds a file named after its RUN_ID, so the file count is
  // the number of runs started. No loop ends before it reaches 24.
  const std::string command = "touch \"$RUN_ID\"; while [ $(ls | wc -l) -lt " + std::to_string(kRuns) +
                              " ]; do sleep 0.02; done; echo ok";
  std::vector<std::future<Result<Json>>> runs;
  // All runs are started before any answer is awaited; waiting inside this loop would leave the
  // first run alone until its time limit.
  for (int i = 0; i < kRuns; ++i)
    runs.push_back(test::call_async(
        "run_shell", {{"command", command}, {"cwd", dir.path()}, {"extraEnv", Json::array({Json::array({"RUN_ID", std::to_string(i)})})}}));
  for (auto& f : runs) {
    auto r = f.get();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, Json("ok\n"));
  }
}

TEST(RunShellCommand, RealSixtySecondLimit) {
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  // The sleep outlasts the 60-second limit, and the 200-second guard in `call` outlasts both.
  auto r = test::call("run_shell", {{"command", "echo before; sleep 90"}, {"cwd", dir.path()}, {"extraEnv", Json::array()}});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Json("before\n" + kTimedOutLine));
  // Not a speed check: proves the limit is the real one and not a shorter one.
  EXPECT_GE(took, std::chrono::seconds(60));
}

}  // namespace
}  // namespace ormex
