/*
 * Adds a command that answers with a picture of a window's visible page as base64 text. WebKit
 * takes the snapshot asynchronously, so the reply moves to the heap and travels through the C
 * callback, which answers and frees it.
 */
#include "automation_snapshot.h"

#include <cairo.h>

#include <memory>
#include <string>

#include "json_args.h"

namespace ormex {
namespace {

struct SnapshotCall {
  Reply reply;
};

// Cairo hands the PNG over in several pieces, so each one is appended to the string behind
// `closure`.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void register_automation_snapshot(CommandRegistry& registry, WindowManager& windows) {
  registry.add("automation.snapshot", [&windows](const CallContext& ctx, const Json& args, Reply reply) {
    auto label = optional_text_arg(args, "label");
    if (!label) return reply(fail(label.error()));
    // Without a label, the window that made the call is taken.
    AppWindow* w = windows.find(label->value_or(ctx.window_label));
    if (!w) return reply(fail("no window labelled \"" + label->value_or(ctx.window_label) + "\""));
    // From here the callback owns the reply; the moved-from one must not be used again.
    auto* pending = new SnapshotCall{std::move(reply)};
    webkit_web_view_get_snapshot(
        w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // Frees the call on both the failed and the successful path.
          std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!surface) {
            call->reply(fail(std::string("snapshot failed: ") + (error ? error->message : "unknown error")));
            g_clear_error(&error);
            return;
          }
          std::string png;
          cairo_surface_write_to_png_stream(surface, append_png, &png);
          cairo_surface_destroy(surface);
          gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
          call->reply(Json(std::string(b64)));
          g_free(b64);
        },
        pending);
  });
}

}  // namespace ormex
