#pragma once
// The application's windows: a GTK window holding one web view each, known by
// a label ("main", "company-<id>"). Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_manifest.h"
#include "command_registry.h"
#include "result.h"

namespace ormex {

struct AppWindow {
  std::uint64_t id = 0;  // never reused, so a late reply can tell a closed window from a new one
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

struct WindowOptions {
  std::string label;
  std::string url;  // inside the application: "index.html?company=x" or "ormex://localhost/…"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// Labels: 1 to 128 of A-Z a-z 0-9 - _ / :
bool is_valid_window_label(const std::string& label);

class WindowManager {
 public:
  // Prepares a new window's content manager (the bridge installs itself here)
  // before its web view exists.
  using ContentSetup = std::function<void(const AppWindow&, WebKitUserContentManager*)>;
  // Called once a window is shown, and once it is gone.
  using WindowHook = std::function<void(const AppWindow&)>;

  WindowManager(GtkApplication* app, WebKitWebContext* context, const AppManifest& manifest, bool automation);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  void set_content_setup(ContentSetup setup) { content_setup_ = std::move(setup); }
  void set_on_created(WindowHook hook) { on_created_ = std::move(hook); }
  void set_on_closed(WindowHook hook) { on_closed_ = std::move(hook); }

  Result<AppWindow*> create(const WindowOptions& options);
  AppWindow* find(const std::string& label);
  AppWindow* find_by_id(std::uint64_t id);
  std::vector<AppWindow*> all();

  Status focus(const std::string& label);
  Status show(const std::string& label);
  Status close(const std::string& label);
  Status set_title(const std::string& label, const std::string& title);

  // {label, title, visible, focused}
  Json describe(const AppWindow& window) const;

 private:
  void forget(std::uint64_t id);

  GtkApplication* app_;
  WebKitWebContext* context_;
  const AppManifest& manifest_;
  bool automation_;
  WebKitSettings* settings_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<AppWindow>> windows_;
  ContentSetup content_setup_;
  WindowHook on_created_;
  WindowHook on_closed_;
};

}  // namespace ormex
