#pragma once
// How host code pushes events to pages. The bridge implements it; every call
// may come from any thread (the bridge marshals to the main thread).
#include <string>

#include <nlohmann/json.hpp>

namespace ormex {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // To every open application window.
  virtual void emit_all(const std::string& event, const nlohmann::json& payload) = 0;
  // To the window with this label only; nothing when no such window is open.
  virtual void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace ormex
