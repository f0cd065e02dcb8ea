/*
 * Gathers the system's facts from `uname` and the environment once, when the command is
 * registered. The handler keeps its own copy and answers each `os.info` from it, so a later change
 * of the environment does not show.
 */
#include "os_service.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "utf8.h"

namespace ormex::platform {

Json os_facts() {
  struct utsname u {};
  uname(&u);
  std::string arch = u.machine;
  if (arch == "amd64") arch = "x86_64";
  std::string locale;
  // In the order POSIX gives them precedence; a variable set but empty counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // "en_GB.UTF-8" → "en-GB", as a page's locale is written.
  locale = locale.substr(0, locale.find_first_of(".@"));
  for (char& c : locale) if (c == '_') c = '-';
  // Compared after the cut, so "C.UTF-8" also ends as null.
  if (locale == "C" || locale == "POSIX") locale = "";
  return Json{{"type", "linux"},
              {"platform", "linux"},
              {"family", "unix"},
              {"arch", utf8::decode_lossy(arch)},
              {"version", utf8::decode_lossy(u.release)},
              {"locale", locale.empty() ? Json(nullptr) : Json(utf8::decode_lossy(locale))},
              {"exeExtension", ""},
              {"eol", "\n"}};
}

void register_os_service(CommandRegistry& registry, const StatePtr&) {
  Json facts = os_facts();
  registry.add("os.info", guarded("os.info", [facts](const CallContext&, const Json&, Reply reply) { reply(facts); }));
}

}  // namespace ormex::platform
