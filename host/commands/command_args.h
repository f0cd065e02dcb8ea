#pragma once
// Reading a host command's arguments with the types of its contract. A
// missing key, a value of the wrong type or out of range throws ArgumentError
// before any work is done; the dispatcher turns it into the call's failure.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_registry.h"

namespace ormex {

struct ArgumentError {
  std::string text;
};

class CommandArgs {
 public:
  CommandArgs(std::string command, const Json& args) : command_(std::move(command)), args_(args) {}

  std::string string(const char* key) const;
  bool boolean(const char* key) const;
  std::uint64_t u64(const char* key) const;
  std::uint16_t port(const char* key) const;
  std::vector<std::string> strings(const char* key) const;
  std::vector<std::pair<std::string, std::string>> string_pairs(const char* key) const;
  std::map<std::string, std::string> string_map(const char* key) const;
  // Absent or null: nothing.
  std::optional<std::string> optional_string(const char* key) const;
  std::optional<Json> optional_value(const char* key) const;

 private:
  const Json& required(const char* key, const char* expected) const;
  [[noreturn]] void reject(const char* key, const char* expected) const;

  std::string command_;
  const Json& args_;
};

}  // namespace ormex
