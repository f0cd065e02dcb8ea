#pragma once
// An idle-sleep inhibitor from systemd-logind over the system D-Bus: the
// inhibitor lasts while we hold the descriptor that logind hands out.
#include <string>

#include "keep_awake.h"
#include "unique_fd.h"

namespace ormex {

class LogindInhibitor : public Inhibitor {
 public:
  // An empty address means the system bus.
  explicit LogindInhibitor(std::string bus_address = {}) : address_(std::move(bus_address)) {}
  bool acquire() override;
  void release() override { fd_.reset(); }

 private:
  std::string address_;
  UniqueFd fd_;
};

}  // namespace ormex
