// A save while the system fails it: a full disk, a failing device, a signal.
// The calls that write files are replaced for the test (file_syscalls.h); the
// save goes through fs.write_text as the page's does.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core_services.h"
#include "errno_text.h"
#include "file_syscalls.h"
#include "test_support.h"

namespace ormex {
namespace {

enum class Call { write, fsync, rename };

// The injected fault; the service runs the save on a pool thread, so it is shared.
std::atomic<Call> faulty_call{Call::write};
// Set just before fails() returns true, so the caller finds it in errno as after a real failure.
std::atomic<int> fault_errno{0};
std::atomic<int> failures_left{0};  // -1: every call fails
std::atomic<int> attempts{0};

// Counts the call and decides whether it fails. Calls of the other two kinds pass uncounted. The
// attempt is counted before the budget is checked, so the one that finally gets through counts
// too: with a budget of 2, attempts reaches 3. A budget of -1 is neither zero nor positive, so it
// is never used up.
bool fails(Call call) {
  if (faulty_call.load() != call) return false;
  ++attempts;
  int left = failures_left.load();
  if (left == 0) return false;
  if (left > 0) failures_left.store(left - 1);
  errno = fault_errno.load();
  return true;
}

// The lambdas capture nothing, so the fault's state sits in the globals above. An injected failure
// returns before the real call, so a failed rename has not touched the target.
const platform::FileSyscalls kFaulty{
    [](int fd, const void* data, std::size_t size) -> ssize_t { return fails(Call::write) ? -1 : ::write(fd, data, size); },
    [](int fd) { return fails(Call::fsync) ? -1 : ::fsync(fd); },
    [](const char* from, const char* to) { return fails(Call::rename) ? -1 : ::rename(from, to); },
};

const char* name_of(Call call) {
  switch (call) {
    case Call::write: return "write";
    case Call::fsync: return "fsync";
    case Call::rename: return "rename";
  }
  return "?";
}

class WriteFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = test::folders_under(root.path());
    platform::register_core_services(
        registry, std::make_shared<platform::PlatformState>(folders, platform::settings_or_embedded(nullptr), nullptr));
    // Written before a test installs kFaulty, so the old file is there whatever fault follows.
    test::write_file(target(), old_text);
  }

  // Also resets attempts, so each round of a loop counts from zero.
  void inject(Call call, int error, int times) {
    faulty_call = call;
    fault_errno = error;
    failures_left = times;
    attempts = 0;
  }

  Result<Json> save(const std::string& text) {
    return test::call(registry, "fs.write_text", {{"path", "company.json"}, {"baseDir", "appData"}, {"text", text}});
  }

  std::string target() const { return folders.data + "/company.json"; }

  // Temporary files of a save that are still lying about.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folders.data.c_str()), closedir);
    while (dirent* e = dir ? readdir(dir.get()) : nullptr) {
      std::string name = e->d_name;
      // The size check comes first because size() - 4 is unsigned and would wrap on a shorter
      // name.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
    }
    return names;
  }

  test::TempDir root;
  AppFolders folders;
  CommandRegistry registry;
  const std::string old_text = R"({"tasks": ["the old, whole file"]})";
  const std::string new_text = std::string(3 << 20, 'n');  // several writes' worth
};

TEST_F(WriteFaults, AFailedSaveKeepsTheOldFileWholeAndTellsThePageWhy) {
  // One SetUp serves all six rounds, since each must leave the old file as it was.
  for (Call call : {Call::write, Call::fsync, Call::rename}) {
    for (int error : {ENOSPC, EIO}) {
      SCOPED_TRACE(std::string(name_of(call)) + " fails with " + errno_text(error));
      platform::ScopedFileSyscalls faulty(kFaulty);
      inject(call, error, -1);
      auto saved = save(new_text);
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.error(), errno_text(error));
      // Shows that the save really reached the faulty call.
      EXPECT_GE(attempts.load(), 1);
      EXPECT_EQ(test::read_file(target()), old_text);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

TEST_F(WriteFaults, AnInterruptedCallIsMadeAgain) {
  for (Call call : {Call::write, Call::fsync, Call::rename}) {
    SCOPED_TRACE(name_of(call));
    platform::ScopedFileSyscalls faulty(kFaulty);
    inject(call, EINTR, 2);
    // The text differs in each round, so what the round before saved cannot pass for this one.
    const std::string text = new_text + name_of(call);
    auto saved = save(text);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Two interrupted attempts and at least one that goes through; a long text may take more
    // writes.
    EXPECT_GE(attempts.load(), 3);
    EXPECT_EQ(failures_left.load(), 0);
    EXPECT_EQ(test::read_file(target()), text);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ormex
