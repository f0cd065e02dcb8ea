#include "bridge.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "call_limits.h"
#include "call_policy.h"
#include "json_text.h"
#include "main_thread.h"
#include "navigation.h"
#include "owned_bytes.h"
#include "utf8.h"

namespace ormex {
namespace {

// JSON is valid JavaScript once U+2028 and U+2029 are escaped (older engines
// treat them as line ends inside string literals).
std::string js_literal(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// What a result travels as: a text behind its mark (when the page can take
// it as it is: UTF-8 without NUL, as the engine's string needs), everything
// else as JSON text. The text is taken from the result, and the mark goes in
// front of it in its own buffer when there is room: a piece of a file is a
// megabyte, and copying it cost fresh pages for every piece.
std::string answer_text(nlohmann::json& result) {
  if (result.is_string()) {
    auto& text = result.get_ref<std::string&>();
    if (utf8::is_valid_without_nul(text)) {
      if (text.capacity() == text.size()) {
        std::string out;
        out.reserve(text.size() + 1);
        out += kTextAnswerMark;
        out += text;
        return out;
      }
      text.insert(text.begin(), kTextAnswerMark);
      return std::move(text);
    }
  }
  return json_text(result);
}

// One call in flight. Answers exactly once: a second answer is ignored, and a
// call whose every Reply copy is dropped unanswered is rejected rather than
// left pending forever. WebKit's reply object is released on the main thread.
class PendingCall {
 public:
  PendingCall(Bridge* bridge, std::uint64_t window_id, std::string name, WebKitScriptMessageReply* reply,
              JSCContext* context)
      : bridge_(bridge),
        window_id_(window_id),
        name_(std::move(name)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingCall() {
    if (!answered_.exchange(true)) send(fail("\"" + name_ + "\" ended without an answer"));
  }

  void answer(Result<Json> result) {
    if (answered_.exchange(true)) return;
    send(std::move(result));
  }

 private:
  void send(Result<Json> result) {
    Bridge* bridge = bridge_;
    const std::uint64_t id = window_id_;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    // The answer becomes text on the thread that gives it, so that a large
    // one (a body piece, a file) does not hold up the main loop.
    Result<std::string> text = result ? Result<std::string>(answer_text(result.value())) : fail(result.error());
    // WebKit's objects are released on the main thread only.
    auto deliver = [bridge, id, reply, context, text = std::move(text)]() mutable {
      bridge->deliver(id, reply, context, std::move(text));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      deliver();
    } else {
      post_to_main(std::move(deliver));
    }
  }

  Bridge* bridge_;
  std::uint64_t window_id_;
  std::string name_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;  // the message's own context: the reply value must belong to it
  std::atomic<bool> answered_{false};
};

// A text argument this long (a company's data file on its way to disk) is
// taken from the page's value as it is: escaping it into JSON and parsing it
// back took the main thread several times as long as writing the file.
constexpr std::size_t kLongText = 64 * 1024;

struct LongText {
  std::string name;
  std::string text;
};

// Takes every long string member out of the call's `args` (leaving null in
// its place) as valid UTF-8, as the JSON route would have given it.
std::vector<LongText> take_long_texts(JSCValue* message) {
  std::vector<LongText> out;
  if (!jsc_value_is_object(message) || !jsc_value_object_has_property(message, "args")) return out;
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (!args) return out;
  if (jsc_value_is_object(args) && !jsc_value_is_array(args)) {
    gchar** names = jsc_value_object_enumerate_properties(args);
    for (gchar** name = names; name && *name; ++name) {
      JSCValue* value = jsc_value_object_get_property(args, *name);
      if (value && jsc_value_is_string(value)) {
        // As bytes: a NUL inside the text must not end it.
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize length = 0;
        const auto* text = bytes ? static_cast<const gchar*>(g_bytes_get_data(bytes, &length)) : nullptr;
        if (text && length >= kLongText) {
          LongText taken{*name, {}};
          taken.text = utf8::decode_lossy(std::string_view(text, length));
          JSCValue* null = jsc_value_new_null(jsc_value_get_context(args));
          jsc_value_object_set_property(args, *name, null);
          g_object_unref(null);
          out.push_back(std::move(taken));
        }
        if (bytes) g_bytes_unref(bytes);
      }
      if (value) g_object_unref(value);
    }
    g_strfreev(names);
  }
  g_object_unref(args);
  return out;
}

struct HandlerLink {
  Bridge* bridge;
  std::uint64_t window_id;
};

}  // namespace

std::string bridge_start_script(const std::string& label) {
  return "Object.defineProperty(window, '__ORMEX__', {value: Object.freeze({label: " + js_literal(label) +
         "}), writable: false, configurable: false, enumerable: false});";
}

std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload) {
  return "window.dispatchEvent(new CustomEvent(" + js_literal(kPageEventName) +
         ", {detail: {event: " + js_literal(event) + ", payload: " + js_literal(payload) + "}}));";
}

Bridge::Bridge(const CommandRegistry& registry, WindowManager& windows, const AppManifest& manifest)
    : registry_(registry), windows_(windows), manifest_(manifest) {}

void Bridge::attach(const AppWindow& window, WebKitUserContentManager* content) {
  const std::string script = bridge_start_script(window.label);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  auto* link = new HandlerLink{this, window.id};
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  g_signal_connect_data(
      content, signal.c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
        auto* l = static_cast<HandlerLink*>(data);
        l->bridge->on_message(l->window_id, value, reply);
        return TRUE;  // answered now or later through the reply object
      }),
      link, [](gpointer data, GClosure*) { delete static_cast<HandlerLink*>(data); }, static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);
}

CallContext Bridge::context_of(const AppWindow& window) const {
  const char* uri = webkit_web_view_get_uri(window.view);
  const std::string address = uri ? uri : "";
  CallContext ctx;
  ctx.window_label = window.label;
  ctx.origin = origin_of(address);
  ctx.trusted_origin = is_app_address(address, manifest_.app_scheme, manifest_.app_host);
  return ctx;
}

void Bridge::on_message(std::uint64_t window_id, JSCValue* message, WebKitScriptMessageReply* reply) {
  AppWindow* window = windows_.find_by_id(window_id);
  if (!window) {
    webkit_script_message_reply_return_error_message(reply, "the window has closed");
    return;
  }
  std::vector<LongText> long_texts = take_long_texts(message);
  std::size_t taken = 0;
  for (const LongText& t : long_texts) taken += t.text.size();
  gchar* text = jsc_value_to_json(message, 0);
  const std::string refusal = text ? refuse_call_text(text, taken) : std::string();
  if (!refusal.empty()) {
    g_free(text);
    webkit_script_message_reply_return_error_message(reply, refusal.c_str());
    return;
  }
  nlohmann::json call = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (call.is_discarded() || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "invalid call: expected {cmd, args}");
    return;
  }
  const std::string name = call["cmd"].get<std::string>();
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    webkit_script_message_reply_return_error_message(reply, ("invalid call of \"" + name + "\": the arguments must be an object").c_str());
    return;
  }
  for (LongText& t : long_texts) args[t.name] = std::move(t.text);

  const CallContext ctx = context_of(*window);
  auto handler = route_call(registry_, name, ctx);
  if (!handler) {
    webkit_script_message_reply_return_error_message(reply, handler.error().c_str());
    return;
  }
  auto pending = std::make_shared<PendingCall>(this, window_id, name, reply, jsc_value_get_context(message));
  Reply answer = [pending](Result<Json> result) { pending->answer(std::move(result)); };
  // Exceptions stop here: nothing throws through the GLib callback.
  try {
    (**handler)(ctx, args, answer);
  } catch (const std::exception& e) {
    answer(fail("\"" + name + "\" failed: " + e.what()));
  } catch (...) {
    answer(fail("\"" + name + "\" failed"));
  }
}

void Bridge::deliver(std::uint64_t window_id, WebKitScriptMessageReply* reply, JSCContext* context,
                     Result<std::string> answer) {
  if (!windows_.find_by_id(window_id)) return;  // closed meanwhile: dropped
  if (!answer.ok()) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return;
  }
  // The answer travels as a string that the page reads, built in the
  // message's own context: values of a context of our own (another engine
  // instance) corrupted the engine's heap after a thousand or so answers.
  // It is handed over as bytes, which the engine takes as they are when they
  // are plain ASCII (a file's piece, JSON): from a C string it first widens
  // every answer to UTF-16, megabytes for a piece, and narrows it back.
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes_owning(std::move(answer).value()).get());
  if (!value) {
    webkit_script_message_reply_return_error_message(reply, "the answer could not be encoded");
    return;
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void Bridge::dispatch(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  const std::string script = event_dispatch_script(event, payload);
  for (AppWindow* w : windows_.all()) {
    if (!label.empty() && w->label != label) continue;
    // Events are for the application's own pages only.
    if (!context_of(*w).trusted_origin) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void Bridge::emit_all(const std::string& event, const nlohmann::json& payload) {
  if (on_main_thread()) return dispatch("", event, payload);
  post_to_main([this, event, payload] { dispatch("", event, payload); });
}

void Bridge::emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  if (label.empty()) return;
  if (on_main_thread()) return dispatch(label, event, payload);
  post_to_main([this, label, event, payload] { dispatch(label, event, payload); });
}

}  // namespace ormex
