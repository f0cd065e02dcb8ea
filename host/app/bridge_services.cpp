/*
 * Registers the commands through which pages work with windows, events, the application's facts
 * and the current deep link. A handler reads its arguments one after another and returns at the
 * first failure, so the window manager or event sink is reached only with checked values. The
 * result then goes to the reply before the handler returns. Handlers hold the manager, sink,
 * manifest and link state by reference, so those objects must outlive the registry's use of them.
 */
#include "bridge_services.h"

#include "json_args.h"
#include "deep_link.h"

namespace ormex {
namespace {

constexpr int kMaxWindowSide = 16384;

// Runs a handler body that returns a Result and answers with it.
template <class Fn>
Handler answering(Fn fn) {
  // The reply is called on the same thread, before the handler returns, with success and failure
  // alike, so a body only has to return its Result.
  return [fn = std::move(fn)](const CallContext& ctx, const Json& args, Reply reply) { reply(fn(ctx, args)); };
}

// Turns a Status into an answer: success becomes JSON null, and a failure keeps its text for the
// page.
Result<Json> done(const Status& s) {
  if (!s) return fail(s.error());
  return Json(nullptr);
}

// Reads the label before `op` runs, so when several arguments are missing the page hears about the
// label first.
template <class Op>
Handler by_label(Op op) {
  return answering([op = std::move(op)](const CallContext&, const Json& args) -> Result<Json> {
    auto label = text_arg(args, "label");
    if (!label) return fail(label.error());
    return op(*label, args);
  });
}

}  // namespace

void register_deep_link_service(CommandRegistry& registry, DeepLinkState& state) {
  registry.add("deep_link.get_current", answering([&state](const CallContext&, const Json&) -> Result<Json> {
                 // The state is read at each call, not at registration, so a link stored later is
                 // seen.
                 if (!state.current) return Json(nullptr);
                 // A list of one, the same shape as the deep-link event's payload.
                 return Json::array({*state.current});
               }));
}

void register_app_info_service(CommandRegistry& registry, const AppManifest& manifest) {
  registry.add("app.version", answering([&manifest](const CallContext&, const Json&) -> Result<Json> {
                 return Json(manifest.version);
               }));
  registry.add("app.name", answering([&manifest](const CallContext&, const Json&) -> Result<Json> {
                 return Json(manifest.product_name);
               }));
  registry.add("app.identifier", answering([&manifest](const CallContext&, const Json&) -> Result<Json> {
                 return Json(manifest.identifier);
               }));
}

void register_window_service(CommandRegistry& registry, WindowManager& windows) {
  registry.add("window.create", answering([&windows](const CallContext&, const Json& args) -> Result<Json> {
                 WindowOptions o;
                 auto label = text_arg(args, "label");
                 if (!label) return fail(label.error());
                 auto url = text_arg(args, "url");
                 if (!url) return fail(url.error());
                 auto title = text_arg(args, "title");
                 if (!title) return fail(title.error());
                 // Width and height start at 1 but the minimums below at 0: a width of 0 or 16385
                 // is refused, 16384 passes.
                 auto width = int_arg(args, "width", 1, kMaxWindowSide);
                 if (!width) return fail(width.error());
                 auto height = int_arg(args, "height", 1, kMaxWindowSide);
                 if (!height) return fail(height.error());
                 auto min_width = optional_int_arg(args, "minWidth", 0, kMaxWindowSide);
                 if (!min_width) return fail(min_width.error());
                 auto min_height = optional_int_arg(args, "minHeight", 0, kMaxWindowSide);
                 if (!min_height) return fail(min_height.error());
                 o.label = *label;
                 o.url = *url;
                 o.title = *title;
                 o.width = *width;
                 o.height = *height;
                 // An absent or null minimum becomes 0, the same as a page sending 0.
                 o.min_width = min_width->value_or(0);
                 o.min_height = min_height->value_or(0);
                 auto created = windows.create(o);
                 if (!created) return fail(created.error());
                 return Json(nullptr);
               }));
  registry.add("window.list", answering([&windows](const CallContext&, const Json&) -> Result<Json> {
                 // Starting from an array makes the answer [] rather than null when there are no
                 // windows.
                 Json list = Json::array();
                 for (AppWindow* w : windows.all()) list.push_back(windows.describe(*w));
                 return list;
               }));
  registry.add("window.find", by_label([&windows](const std::string& label, const Json&) -> Result<Json> {
                 AppWindow* w = windows.find(label);
                 // An unknown label is an answer here, not a failure, so a page can test whether a
                 // window exists.
                 if (!w) return Json(nullptr);
                 return windows.describe(*w);
               }));
  registry.add("window.focus", by_label([&windows](const std::string& label, const Json&) -> Result<Json> {
                 return done(windows.focus(label));
               }));
  registry.add("window.show", by_label([&windows](const std::string& label, const Json&) -> Result<Json> {
                 return done(windows.show(label));
               }));
  registry.add("window.close", by_label([&windows](const std::string& label, const Json&) -> Result<Json> {
                 return done(windows.close(label));
               }));
  registry.add("window.set_title", by_label([&windows](const std::string& label, const Json& args) -> Result<Json> {
                 auto title = text_arg(args, "title");
                 if (!title) return fail(title.error());
                 return done(windows.set_title(label, *title));
               }));
}

void register_event_service(CommandRegistry& registry, EventSink& events) {
  registry.add("events.emit", answering([&events](const CallContext&, const Json& args) -> Result<Json> {
                 auto event = text_arg(args, "event");
                 if (!event) return fail(event.error());
                 // text_arg lets an empty string through, so the name needs its own check.
                 if (event->empty()) return fail("argument \"event\" must not be empty");
                 // The const operator[] must not be used on a missing key, hence the contains test
                 // first. A payload that is absent and one that is null both arrive as null.
                 events.emit_all(*event, args.contains("payload") ? args["payload"] : Json(nullptr));
                 return Json(nullptr);
               }));
  registry.add("events.emit_to", answering([&events](const CallContext&, const Json& args) -> Result<Json> {
                 auto label = text_arg(args, "label");
                 if (!label) return fail(label.error());
                 auto event = text_arg(args, "event");
                 if (!event) return fail(event.error());
                 if (event->empty()) return fail("argument \"event\" must not be empty");
                 // emit_to returns nothing, so the page gets null with no word on whether a window
                 // took the event.
                 events.emit_to(*label, *event, args.contains("payload") ? args["payload"] : Json(nullptr));
                 return Json(nullptr);
               }));
}

}  // namespace ormex
