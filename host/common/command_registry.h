#pragma once
// The contract between the bridge and everything the page can call.
//
// A handler receives the calling window and the parsed JSON arguments and
// answers exactly once through `Reply`. `Reply` may be called from any thread:
// the bridge marshals it to the main thread and drops it if the window has
// closed meanwhile. Handlers run on the main thread; slow work must move to a
// thread of its own and answer from there.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace ormex {

struct CallContext {
  std::string window_label;  // "main", "company-<id>", ...
  std::string origin;        // the page's origin, e.g. "ormex://localhost"
  bool trusted_origin = false;  // true only for the app's own embedded pages
};

using Json = nlohmann::json;
using Reply = std::function<void(Result<Json>)>;
using Handler = std::function<void(const CallContext&, const Json& args, Reply reply)>;

// Names are the host commands' exact snake_case names ("run_shell") and the
// platform services' namespaced names ("fs.write_text").
class CommandRegistry {
 public:
  void add(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
  const Handler* find(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace ormex
