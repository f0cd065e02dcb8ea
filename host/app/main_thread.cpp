/*
 * Remembers which thread is the main one and queues closures for the main loop.
 */
#include "main_thread.h"

#include <glib.h>

#include <exception>
#include <iostream>
#include <memory>
#include <thread>

namespace ormex {
namespace {

std::thread::id& main_id() {
  // Set by whichever thread calls first, so mark_main_thread() belongs before other threads ask.
  // The id has no lock.
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

}  // namespace

void mark_main_thread() { main_id() = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_id(); }

void post_to_main(std::function<void()> fn) {
  // The closure lives on the heap until GLib calls the destroy function below, after its single
  // run.
  auto* closure = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          // nothing may throw through a GLib callback
          std::cerr << "ormex: posted task failed: " << e.what() << "\n";
        } catch (...) {
          std::cerr << "ormex: posted task failed\n";
        }
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace ormex
