/*
 * Shows GTK message boxes and file choosers without waiting for them: a call builds a dialog, ties
 * its reply to the dialog's signals and returns to the main loop. Boxes go through show_box, where
 * a Pending shared by two signal handlers sees to it that the answer is given once. Choosers go
 * through show_chooser and are answered in on_chooser_response, which also records the picked
 * paths in the shared state. The page's own alert and confirm reuse show_box.
 */
#include "dialog_service.h"

#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "path_resolve.h"
#include "utf8_text.h"

namespace ormex::platform {
namespace {

constexpr const char* kDefaultTitle = "Ormex";

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // Any other kind, a misspelt one included, shows as information and is not refused.
  return GTK_MESSAGE_INFO;
}

// One pending answer. Freed when its dialog goes, whether answered or not.
struct Pending {
  std::function<void(int response)> answer;
  bool answered = false;
};

void on_response(GtkWidget* dialog, int response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (!p->answered) {
    // Set before the call, so that a destroy set off from within the answer does not answer a
    // second time.
    p->answered = true;
    p->answer(response);
  }
  // Emits "destroy", whose handler deletes p: nothing may use p after this line.
  gtk_widget_destroy(dialog);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (!p->answered) {
    p->answered = true;
    // Reached when the dialog goes without a response, for example along with its parent window.
    // The caller still gets an answer, and dialog.ask reads this one as false.
    p->answer(GTK_RESPONSE_DELETE_EVENT);
  }
  delete p;
}

// A message or yes-or-no box; `answer` gets the response once.
void show_box(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& kind, bool ask,
              std::function<void(int)> answer) {
  // The text is passed through "%s" because the function takes a printf format: a text such as
  // "100%" must not be read as one.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(kind),
                                             ask ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Message boxes do not block their window (it can still be used and closed);
  // only a yes-or-no question holds its window until it is answered.
  gtk_window_set_modal(GTK_WINDOW(dialog), ask && parent != nullptr);
  // Shared by both handlers below and freed by the "destroy" one alone.
  auto* pending = new Pending{std::move(answer)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show(dialog);
}

struct BoxArgs {
  std::string text, title, kind;
};

Result<BoxArgs> box_args(const Json& args) {
  auto text = text_arg(args, "text");
  if (!text) return fail(text.error());
  auto title = optional_text_arg(args, "title");
  if (!title) return fail(title.error());
  auto kind = optional_text_arg(args, "kind");
  if (!kind) return fail(kind.error());
  // A title or kind that was left out gets its default here, while one of the wrong type has
  // already failed above.
  return BoxArgs{text.value(), title.value().value_or(kDefaultTitle), kind.value().value_or("info")};
}

// File choosers: the native one (a portal where there is one).
struct ChooserPending {
  StatePtr state;
  Reply reply;
  // The reference from gtk_file_chooser_native_new. A native chooser is not a widget that its
  // parent destroys, so the response handler has to release it.
  GtkFileChooserNative* chooser;
  bool multiple;
};

struct FileListFree {
  void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using FileList = std::unique_ptr<GSList, FileListFree>;

// Every path the owner chose, in the chooser's order; local files only.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  FileList files(gtk_file_chooser_get_filenames(chooser));
  for (GSList* f = files.get(); f; f = f->next) paths.emplace_back(static_cast<const char*>(f->data));
  return paths;
}

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  // Takes ownership, so the pending record is freed on return. This relies on a single response
  // per chooser.
  std::unique_ptr<ChooserPending> p(static_cast<ChooserPending*>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    Json picked = Json::array();
    for (const std::string& path : chosen_paths(GTK_FILE_CHOOSER(dialog))) {
      auto resolved = resolve_path(path);
      // The scope gets the resolved path, because file operations check paths after resolving
      // links; the page gets the path as it was chosen. If resolving fails, the chosen path is
      // recorded as it is.
      p->state->add_picked(resolved ? resolved.value() : path);
      picked.push_back(valid_utf8(path));
    }
    // A single pick answers its path; a multiple one the list, never empty.
    if (!picked.empty()) answer = p->multiple ? picked : picked.front();
  }
  p->reply(answer);
  g_object_unref(p->chooser);
}

Status add_filters(GtkFileChooser* chooser, const Json& args) {
  if (!args.contains("filters") || args["filters"].is_null()) return ok_status();
  const Json& filters = args["filters"];
  if (!filters.is_array()) return fail("invalid argument \"filters\": expected a list of {name, extensions}");
  for (const Json& f : filters) {
    // Checked before the filter is created, so a malformed entry leaves no unowned filter behind.
    // Filters already added go when the caller releases the chooser.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array()) {
      return fail("invalid argument \"filters\": expected a list of {name, extensions}");
    }
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    for (const Json& ext : f["extensions"]) {
      if (!ext.is_string()) continue;
      std::string e = ext.get<std::string>();
      // Extensions come without a dot: "png" becomes the pattern "*.png", while "*" stays as it is
      // and matches every file.
      gtk_file_filter_add_pattern(filter, e == "*" ? "*" : ("*." + e).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  return ok_status();
}

void show_chooser(const StatePtr& state, const CallContext& ctx, const Json& args, Reply reply, bool save) {
  auto title = optional_text_arg(args, "title");
  // Each early return answers through reply, which is moved away only once the chooser is ready to
  // show.
  if (!title) return reply(fail(title.error()));
  auto default_path = optional_text_arg(args, "defaultPath");
  if (!default_path) return reply(fail(default_path.error()));
  // Only an open dialog picks several files; a save dialog takes no such option.
  auto multiple = save ? Result<bool>(false) : bool_arg(args, "multiple", false);
  if (!multiple) return reply(fail(multiple.error()));
  // May be null, in which case the chooser has no parent and is not made modal further down.
  GtkWindow* parent = state->window_for(ctx.window_label);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.value().value_or(save ? "Save" : "Open").c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  if (auto f = add_filters(fc, args); !f) {
    // No response handler is connected yet, so the chooser must be released here.
    g_object_unref(chooser);
    return reply(fail(f.error()));
  }
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_select_multiple(fc, multiple.value());
  if (const auto& d = default_path.value()) {
    // An existing folder is opened as it is, for both kinds of dialog. Otherwise a save to
    // "/home/u/a.txt" starts in "/home/u", if that folder exists, with "a.txt" filled in, and an
    // open dialog selects the file itself.
    if (g_file_test(d->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(fc, d->c_str());
    } else if (save) {
      std::string folder = parent_of(*d);
      // A relative path such as "a.txt" gives only the suggested name; the starting folder is left
      // to the chooser.
      if (!d->empty() && d->front() == '/' && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(fc, folder.c_str());
      }
      gtk_file_chooser_set_current_name(fc, name_of(*d).c_str());
    } else {
      gtk_file_chooser_set_filename(fc, d->c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  auto* pending = new ChooserPending{state, std::move(reply), chooser, multiple.value()};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void register_dialog_service(CommandRegistry& registry, const StatePtr& state) {
  registry.add("dialog.message", guarded("dialog.message", [state](const CallContext& ctx, const Json& args, Reply reply) {
    auto a = box_args(args);
    if (!a) return reply(fail(a.error()));
    // The reply moves into the answer, which ignores the response: OK and closing the box both
    // answer null.
    show_box(state->window_for(ctx.window_label), a->title, a->text, a->kind, false,
             [reply = std::move(reply)](int) { reply(Json(nullptr)); });
  }));
  registry.add("dialog.ask", guarded("dialog.ask", [state](const CallContext& ctx, const Json& args, Reply reply) {
    auto a = box_args(args);
    if (!a) return reply(fail(a.error()));
    show_box(state->window_for(ctx.window_label), a->title, a->text, a->kind, true,
             [reply = std::move(reply)](int response) { reply(Json(response == GTK_RESPONSE_YES)); });
  }));
  registry.add("dialog.open", guarded("dialog.open", [state](const CallContext& ctx, const Json& args, Reply reply) {
    show_chooser(state, ctx, args, std::move(reply), false);
  }));
  registry.add("dialog.save", guarded("dialog.save", [state](const CallContext& ctx, const Json& args, Reply reply) {
    show_chooser(state, ctx, args, std::move(reply), true);
  }));
}

gboolean show_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, GtkWindow* parent) {
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  // FALSE leaves the dialog to WebKit. TRUE, returned below, says it is handled here, so the
  // answer must close it later.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  bool ask = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // The page waits until the dialog is closed: keep it alive until then.
  webkit_script_dialog_ref(dialog);
  show_box(parent, kDefaultTitle, valid_utf8(webkit_script_dialog_get_message(dialog)), "info", ask,
           [dialog, ask](int response) {
             // The choice has to be set before the close, which is what lets the page's confirm()
             // return.
             if (ask) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_YES);
             webkit_script_dialog_close(dialog);
             webkit_script_dialog_unref(dialog);
           });
  return TRUE;
}

}  // namespace ormex::platform
