// The JSON layouts of the bridge on a company of 20,000 tasks (about 96 MB in
// two spaces), in pieces of 1 MiB as a launch and a save go: JSON lines from
// the two-space file (its characters beyond ASCII escaped, as a launch sends
// them), the two-space file from compact JSON. Side by side, the
// lossy UTF-8 decoding every piece read already goes through, over the same
// file. The variants take turns round by round after a warm-up; medians are
// printed, per byte of the two-space file.
//
// Run (target `bench_json_layout`, built by `make host`):
//
//   <build>/bench/json-layout/bench_json_layout [tasks = 20000] [rounds = 5]
//
// Goal: each layout at most 2x the decoding, so that laying a piece out costs
// no more than the decoding every piece read already goes through.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_registry.h"
#include "json_ascii.h"
#include "json_layout.h"
#include "utf8.h"

using ormex::Json;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPieceBytes = 1 << 20;

Json company(int tasks) {
  Json list = Json::array();
  for (int i = 0; i < tasks; ++i) {
    Json comments = Json::array();
    Json history = Json::array();
    for (int j = 0; j < 14; ++j) {
      comments.push_back({{"id", "c-" + std::to_string(i) + "-" + std::to_string(j)},
                          {"author", "emp-" + std::to_string(j)},
                          {"text", "A comment with some words in it, number " + std::to_string(j) + "\nsecond line"},
                          {"at", 1700000000000 + j}});
      history.push_back({{"at", 1700000000000 + j}, {"what", "status changed to open"}, {"by", nullptr}});
    }
    list.push_back({{"id", "task-" + std::to_string(i)},
                    {"title", "Prüfe das Angebot Nummer " + std::to_string(i) + " ✓"},
                    {"description", "Some longer description of the task, with \"quotes\" and a [bracket]."},
                    {"status", i % 3 ? "open" : "done"},
                    {"assignee", "emp-" + std::to_string(i % 50)},
                    {"priority", i % 5},
                    {"tags", {"a", "b\"q", "t" + std::to_string(i)}},
                    {"comments", std::move(comments)},
                    {"history", std::move(history)}});
  }
  Json employees = Json::array();
  for (int i = 0; i < 50; ++i) employees.push_back({{"id", "emp-" + std::to_string(i)}, {"skills", Json::array()}});
  return {{"version", 3}, {"employees", std::move(employees)}, {"tasks", std::move(list)}, {"activity", Json::array()}};
}

// Seconds for one pass over `text` in pieces; `work` lays out one piece.
template <class Work>
double pass(const std::string& text, Work work) {
  const auto start = Clock::now();
  for (std::size_t at = 0; at < text.size(); at += kPieceBytes) work(std::string_view(text).substr(at, kPieceBytes));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? std::stoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  const Json value = company(tasks);
  const std::string two_space = value.dump(2);
  const std::string compact = value.dump();

  std::size_t sink = 0;
  auto decode = [&] {
    return pass(two_space, [&](std::string_view p) { sink += ormex::utf8::decode_lossy(p).size(); });
  };
  auto lines = [&] {
    ormex::platform::JsonLinesCompactor compactor;
    ormex::platform::JsonAsciiEscaper escaper;
    std::string out;
    return pass(two_space, [&](std::string_view p) {
      out.clear();
      compactor.feed(p, out);
      escaper.feed(out);
      sink += out.size();
    });
  };
  auto indent = [&] {
    ormex::platform::JsonIndenter indenter;
    std::string out;
    const double s = pass(compact, [&](std::string_view p) {
      out.clear();
      indenter.feed(p, out);
      sink += out.size();
    });
    if (!indenter.complete()) std::exit(1);
    return s;
  };

  decode();
  lines();
  indent();
  std::vector<double> decoded, compacted, indented;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      decoded.push_back(decode());
      compacted.push_back(lines());
      indented.push_back(indent());
    } else {
      indented.push_back(indent());
      compacted.push_back(lines());
      decoded.push_back(decode());
    }
  }
  // Both per byte of the two-space file, the size on disk: what is read at
  // launch and what is written at a save.
  auto ns = [&](double s) { return s * 1e9 / two_space.size(); };
  const double d = median(decoded), c = median(compacted), i = median(indented);
  std::printf("two-space file %.1f MB, compact %.1f MB, pieces of 1 MiB (%zu)\n", two_space.size() / 1e6,
              compact.size() / 1e6, sink % 10);
  std::printf("lossy decoding of the file (baseline): %6.0f ms  %.2f ns/byte\n", d * 1e3, ns(d));
  std::printf("JSON lines from the file, escaped:     %6.0f ms  %.2f ns/byte  %.2fx the decoding\n", c * 1e3, ns(c),
              c / d);
  std::printf("the file in two spaces from compact:   %6.0f ms  %.2f ns/byte  %.2fx the decoding (%.0f MB/s in)\n",
              i * 1e3, ns(i), i / d, compact.size() / i / 1e6);
  const bool met = c / d <= 2.0 && i / d <= 2.0;
  std::printf("goal: each at most 2x the decoding: %s\n", met ? "met" : "not met");
  return 0;
}
