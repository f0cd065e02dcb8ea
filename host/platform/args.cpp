/*
 * Reads single arguments out of a service call's JSON and reports a bad one as a failure that
 * names its key. Values are type-checked and never converted, so the number 1 is neither a text
 * nor a true. The optional readers treat absent, null and a non-object args alike.
 */
#include "args.h"

namespace ormex::platform {
namespace {

Failure wrong(const char* key, const char* expected) {
  return fail(std::string("invalid argument \"") + key + "\": expected " + expected);
}

}  // namespace

Result<std::string> text_arg(const Json& args, const char* key) {
  // contains comes before at, which throws on a missing key. A null passes this test and fails
  // below as a wrong type, not as missing.
  if (!args.is_object() || !args.contains(key)) return fail(std::string("missing argument \"") + key + "\"");
  const Json& v = args.at(key);
  if (!v.is_string()) return wrong(key, "a text");
  return v.get<std::string>();
}

Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) return std::optional<std::string>{};
  const Json& v = args.at(key);
  if (!v.is_string()) return wrong(key, "a text");
  return std::optional<std::string>{v.get<std::string>()};
}

Result<bool> bool_arg(const Json& args, const char* key, bool fallback) {
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) return fallback;
  const Json& v = args.at(key);
  if (!v.is_boolean()) return wrong(key, "true or false");
  return v.get<bool>();
}

Result<std::vector<std::pair<std::string, std::string>>> pairs_arg(const Json& args, const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) return out;
  const Json& v = args.at(key);
  if (!v.is_array()) return wrong(key, "an array of [name, value] pairs");
  for (const Json& pair : v) {
    // One malformed pair fails the whole argument. Good pairs keep their order, and repeated names
    // are all kept.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return wrong(key, "an array of [name, value] pairs");
    }
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

}  // namespace ormex::platform
