// How a local server's command becomes a process on Linux.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "stdio_registry.h"
#include "test_support.h"

namespace ormex {
namespace {

// Turns start requests into spawn specs and compares program and arguments, without launching
// anything. Real files in a temporary folder give the path lookup something to find. The rows
// cover direct programs and a shell command line; the two calls after them cover a program that
// cannot be found and a bad variable name.
TEST(StdioSpawnSpec, ProgramsRunDirectlyCommandLinesThroughTheShell) {
  test::TempDir dir;
  const std::string tool = dir.file("my tool");  // a blank in the path itself
  std::ofstream(tool) << "#!/bin/sh\n";
  ::chmod(tool.c_str(), 0755);
  ::mkdir(dir.file("bin").c_str(), 0755);
  const std::string on_path = dir.file("bin/ormex-on-path");
  std::ofstream(on_path) << "#!/bin/sh\n";
  ::chmod(on_path.c_str(), 0755);

  // `program` is the resolved file, while the first entry of `argv` keeps the command as typed. In
  // the shell row the second "sh" fills $0, so "$@" expands to just the extra arguments and "a b"
  // stays one argument.
  struct Row {
    const char* name;
    StdioStart start;
    std::string program;
    std::vector<std::string> argv;
  } rows[] = {
      {"name_on_the_path", {"k", "sh", {"-c", "x y"}, {{"PATH", "/bin"}}, std::nullopt}, "/bin/sh", {"sh", "-c", "x y"}},
      {"path_with_a_blank", {"k", tool, {"--stdio"}, {}, std::nullopt}, tool, {tool, "--stdio"}},
      {"path_of_the_server_environment",
       {"k", "ormex-on-path", {}, {{"PATH", dir.file("bin")}}, std::nullopt}, on_path, {"ormex-on-path"}},
      {"relative_to_the_working_folder", {"k", "./my tool", {"a"}, {}, dir.path()}, dir.path() + "/./my tool",
       {"./my tool", "a"}},
      {"command_line_with_arguments", {"k", "npx -y some-server", {"--port", "a b"}, {}, std::nullopt}, "/bin/sh",
       {"sh", "-c", "npx -y some-server \"$@\"", "sh", "--port", "a b"}},
  };
  for (const auto& row : rows) {
    auto spec = stdio_spawn_spec(row.start);
    ASSERT_TRUE(spec.ok()) << row.name << ": " << spec.error();
    EXPECT_EQ(spec->program, row.program) << row.name;
    EXPECT_EQ(spec->argv, row.argv) << row.name;
    EXPECT_TRUE(spec->pipe_stdin);
  }

  auto missing = stdio_spawn_spec({"k", "ormex-no-such-program", {}, {}, std::nullopt});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto bad_name = stdio_spawn_spec({"k", "sh", {}, {{"A=B", "1"}}, std::nullopt});
  ASSERT_FALSE(bad_name.ok());
  EXPECT_EQ(bad_name.error(), "invalid environment variable name \"A=B\"");
}

}  // namespace
}  // namespace ormex
