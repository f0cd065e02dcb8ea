/*
 * Maps each host command's name to a table row that says how to read its arguments and where its
 * work runs. A call passes through two stages: the row's prepare function checks the arguments and
 * returns a closure, then handle_host_command runs that closure on the calling thread, hands it to
 * the blocking pool, or starts it and lets it answer later. Each outcome, exceptions from the work
 * included, is delivered through the call's Reply. The registry entries lead back into the same
 * dispatcher, so both routes behave alike.
 */
#include "host_commands.h"

#include <signal.h>

#include <atomic>
#include <exception>
#include <memory>
#include <functional>
#include <string_view>

#include "blocking_pool.h"
#include "json_args.h"
#include "keep_awake.h"
#include "machine_id.h"
#include "oauth_listener.h"
#include "run_shell.h"
#include "stdio_registry.h"

namespace ormex {
namespace {

using Work = std::function<Result<Json>()>;
// Work that answers later by itself, without blocking the caller.
using AsyncWork = std::function<void(Reply)>;
// Reads the arguments (the command's name phrases their failures) and returns
// the work to do, or the first wrong argument's failure.
using Prepare = std::function<Result<Work>(const CallContext&, const Json& args, const char* name)>;
using PrepareAsync = std::function<Result<AsyncWork>(const CallContext&, const Json& args, const char* name)>;

enum class Runs {
  main_thread,  // quick: answers before returning
  own_thread,   // blocking work, on a thread of its own
  async,        // starts without blocking and answers from whichever thread ends it
};

// A row fills prepare_async when runs is async and prepare otherwise. The dispatcher picks one by
// runs without testing it; calling an empty one throws std::bad_function_call, so each call to a
// mismatched row would only be answered with a failure.
struct Command {
  std::string_view name;
  Runs runs;
  Prepare prepare;
  PrepareAsync prepare_async = {};
};

// A failure that escapes the work of a slow command: run_shell tells it inside
// its text, the others fail with the description alone.
Result<Json> abnormal_end(std::string_view name, const std::string& what) {
  // For run_shell this is a successful result holding text: an exception saying "no memory" gives
  // "Failed to run command: no memory".
  if (name == "run_shell") return Json("Failed to run command: " + what);
  return fail(what);
}

// Turns anything the work throws into an answer, so that the caller still gets its reply and
// nothing unwinds into a pool thread.
Result<Json> run_guarded(std::string_view name, const Work& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return abnormal_end(name, e.what());
  } catch (...) {
    return abnormal_end(name, "unknown failure");
  }
}

// The table is built on the first call and lives until the program ends, so pointers to its rows
// and views of its names stay valid on other threads.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"run_shell", Runs::own_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto command = text_arg(args, "command", name);
         auto cwd = text_arg(args, "cwd", name);
         auto env = pairs_arg(args, "extraEnv", name);
         // The arguments may be dereferenced only after this check, since a failed one holds no
         // value.
         if (auto failure = first_failure(command, cwd, env)) return *failure;
         // The values are captured by copy because this closure runs on a pool thread, possibly
         // after the dispatcher has returned and args is gone.
         return Work([command = *command, cwd = *cwd, env = *env]() -> Result<Json> {
           return Json(run_shell(command, cwd, env));
         });
       }},
      {"machine_id", Runs::main_thread,
       [](const CallContext&, const Json&, const char*) -> Result<Work> {
         return Work([]() -> Result<Json> { return Json(machine_id()); });
       }},
      {"set_keep_awake", Runs::main_thread,
       [](const CallContext& context, const Json& args, const char* name) -> Result<Work> {
         auto on = bool_arg(args, "on", name);
         if (!on) return fail(on.error());
         // The request is filed under the window's label, which is what host_window_closed later
         // uses to drop it.
         return Work([window = context.window_label, on = *on]() -> Result<Json> {
           KeepAwake::shared().set(window, on);
           return Json(nullptr);
         });
       }},
      {"mcp_stdio_start", Runs::own_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto key = text_arg(args, "key", name);
         auto command = text_arg(args, "command", name);
         auto arguments = texts_arg(args, "args", name);
         auto env = text_map_arg(args, "env", name);
         auto cwd = optional_text_arg(args, "cwd", name);
         if (auto failure = first_failure(key, command, arguments, env, cwd)) return *failure;
         // The values are positional, so their order must match the members of StdioStart.
         StdioStart start{*key, *command, *arguments, *env, *cwd};
         return Work([start]() -> Result<Json> {
           auto started = start_stdio_server(start);
           if (!started) return fail(started.error());
           return Json(nullptr);
         });
       }},
      // A request waits for its answer on no thread at all: the answer, the
      // time limit or the end of the server settles it. Any number can wait.
      {"mcp_stdio_request", Runs::async, nullptr,
       [](const CallContext&, const Json& args, const char* name) -> Result<AsyncWork> {
         auto key = text_arg(args, "key", name);
         auto method = text_arg(args, "method", name);
         // params is optional and left out of the failure check below, so it travels on as it is,
         // without being dereferenced.
         auto params = optional_value_arg(args, "params");
         auto timeout = u64_arg(args, "timeoutSecs", name);
         if (auto failure = first_failure(key, method, timeout)) return *failure;
         return AsyncWork([key = *key, method = *method, params, timeout = *timeout](Reply reply) {
           // The server is looked up when the work starts. If there is none, the reply is used
           // here at once; otherwise it is handed over to the server's request.
           auto server = find_stdio_server(key);
           if (!server) return reply(fail(std::string("The local server isn't running.")));
           server->request(method, params, timeout, std::move(reply));
         });
       }},
      {"mcp_stdio_notify", Runs::main_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto key = text_arg(args, "key", name);
         auto method = text_arg(args, "method", name);
         if (auto failure = first_failure(key, method)) return *failure;
         return Work([key = *key, method = *method]() -> Result<Json> {
           // The exited flag is not consulted: a write to a server that has
           // gone fails quietly in the writer.
           if (auto server = find_stdio_server(key)) server->notify(method);
           // The answer is null whether or not a server was found under the key.
           return Json(nullptr);
         });
       }},
      {"mcp_stdio_running", Runs::main_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto key = text_arg(args, "key", name);
         if (!key) return fail(key.error());
         return Work([key = *key]() -> Result<Json> { return Json(stdio_server_running(key)); });
       }},
      {"mcp_stdio_stop", Runs::main_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto key = text_arg(args, "key", name);
         if (!key) return fail(key.error());
         return Work([key = *key]() -> Result<Json> {
           stop_stdio_server(key);
           return Json(nullptr);
         });
       }},
      {"oauth_listen", Runs::main_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto port = port_arg(args, "port", name);
         auto allow_fallback = bool_arg(args, "allowFallback", name);
         if (auto failure = first_failure(port, allow_fallback)) return *failure;
         return Work([port = *port, allow_fallback = *allow_fallback]() -> Result<Json> {
           auto bound = oauth_listen(port, allow_fallback);
           if (!bound) return fail(bound.error());
           return Json(*bound);
         });
       }},
      {"oauth_wait", Runs::own_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         // The wait occupies a pool thread, which leaves the calling thread free to handle an
         // oauth_stop for the same port in the meantime.
         auto port = port_arg(args, "port", name);
         auto timeout = u64_arg(args, "timeoutSecs", name);
         if (auto failure = first_failure(port, timeout)) return *failure;
         return Work([port = *port, timeout = *timeout]() -> Result<Json> { return oauth_wait(port, timeout); });
       }},
      {"oauth_stop", Runs::main_thread,
       [](const CallContext&, const Json& args, const char* name) -> Result<Work> {
         auto port = port_arg(args, "port", name);
         if (!port) return fail(port.error());
         return Work([port = *port]() -> Result<Json> {
           oauth_stop(port);
           return Json(nullptr);
         });
       }},
  };
  return table;
}

// A child that closes its end of a pipe must make our write fail, not end
// the program. Children get their default handling back when they start.
void ignore_sigpipe() {
  // A static initialiser runs once even when several threads arrive together. Both entry points
  // call this function, so the setting is in place whichever is used first.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

// False is returned only before reply has been touched, so the caller may still answer an unknown
// name itself. After true, the answer has been given or is left to the work, and the caller must
// not reply again.
bool handle_host_command(const std::string& name, const CallContext& context, const Json& args, Reply reply) {
  ignore_sigpipe();
  const Command* command = nullptr;
  for (const auto& c : commands())
    if (c.name == name) command = &c;
  if (!command) return false;

  Work work;
  AsyncWork async_work;
  // Only the arguments are read inside this block. An exception here is answered as a plain
  // failure, even for run_shell, whose "Failed to run command" text is kept for work that has
  // begun or could not be queued.
  try {
    if (command->runs == Runs::async) {
      auto prepared = command->prepare_async(context, args, name.c_str());
      if (!prepared) {
        reply(fail(prepared.error()));
        return true;
      }
      async_work = std::move(prepared.value());
    } else {
      auto prepared = command->prepare(context, args, name.c_str());
      if (!prepared) {
        reply(fail(prepared.error()));
        return true;
      }
      work = std::move(prepared.value());
    }
  } catch (const std::exception& e) {
    reply(fail(e.what()));
    return true;
  }

  if (command->runs == Runs::async) {
    // The reply is shared so that a failure thrown after the work has taken it
    // still answers, and never twice.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // Copies of this wrapper share one flag through the pointer. exchange returns the old value,
    // so the first caller sees false and replies; a later one, on whatever thread, sees true and
    // its result is dropped.
    Reply guarded = [once, reply](Result<Json> r) {
      if (!once->exchange(true)) reply(std::move(r));
    };
    try {
      // guarded is passed by copy, so it is still usable in the handler below when the work
      // throws.
      async_work(guarded);
    } catch (const std::exception& e) {
      guarded(fail(e.what()));
    }
    return true;
  }
  if (command->runs == Runs::main_thread) {
    reply(run_guarded(command->name, work));
    return true;
  }
  // This view points at the table's own text. A view of the name parameter could dangle once this
  // function has returned and the job is still waiting.
  const std::string_view command_name = command->name;
  try {
    // The job takes the work by move but the reply by copy, which leaves the reply usable below if
    // submit throws.
    BlockingPool::shared().submit(
        [command_name, work = std::move(work), reply]() { reply(run_guarded(command_name, work)); });
  } catch (const std::exception& e) {
    reply(abnormal_end(command_name, e.what()));
  }
  return true;
}

void register_host_commands(CommandRegistry& registry) {
  ignore_sigpipe();
  for (const auto& c : commands()) {
    const std::string name(c.name);
    // The closure keeps its own copy of the name and looks it up again on each call. The returned
    // bool can be ignored because the name came from the same table.
    registry.add(name, [name](const CallContext& context, const Json& args, Reply reply) {
      handle_host_command(name, context, args, std::move(reply));
    });
  }
}

void stop_all_servers() { stop_all_stdio_servers(); }

// The label has to equal the window_label that the window's calls carried, or the request filed by
// set_keep_awake is not matched.
void host_window_closed(const std::string& window_label) { KeepAwake::shared().forget(window_label); }

}  // namespace ormex
