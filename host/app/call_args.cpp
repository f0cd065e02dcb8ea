/*
 * Reads single values out of a call's arguments, giving a failure text that names the key. All
 * four readers look a key up through member(), so absent and null are treated alike; the optional
 * readers turn that case into an empty optional and leave the rest to the required ones.
 */
#include "call_args.h"

#include <cmath>

namespace ormex {
namespace {

const Json* member(const Json& args, const char* key) {
  // Arguments that are not an object, such as an array, count as having no members.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

Result<std::string> text_arg(const Json& args, const char* key) {
  const Json* v = member(args, key);
  if (!v) return fail(std::string("missing argument \"") + key + "\"");
  if (!v->is_string()) return fail(std::string("argument \"") + key + "\" must be a text");
  return v->get<std::string>();
}

Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key) {
  if (!member(args, key)) return std::optional<std::string>{};
  auto v = text_arg(args, key);
  if (!v) return fail(v.error());
  return std::optional<std::string>(std::move(v.value()));
}

Result<int> int_arg(const Json& args, const char* key, int min, int max) {
  const Json* v = member(args, key);
  if (!v) return fail(std::string("missing argument \"") + key + "\"");
  if (!v->is_number()) return fail(std::string("argument \"") + key + "\" must be a number");
  const double d = v->get<double>();
  // Checked as a double before the cast, which is undefined for values outside int: 2.0 passes as
  // 2, 2.5 fails because its floor is 2.
  if (!std::isfinite(d) || std::floor(d) != d || d < min || d > max) {
    return fail(std::string("argument \"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                std::to_string(max));
  }
  return static_cast<int>(d);
}

Result<std::optional<int>> optional_int_arg(const Json& args, const char* key, int min, int max) {
  if (!member(args, key)) return std::optional<int>{};
  auto v = int_arg(args, key, min, max);
  if (!v) return fail(v.error());
  return std::optional<int>(v.value());
}

}  // namespace ormex
