#pragma once
// Limits on a call's arguments, checked on the message text before it is
// parsed, so that a hostile or broken page gets a clear refusal at once
// instead of a call that takes minutes or never settles. Far above any real
// call: the largest is a company data file written whole. The page's bridge
// checks the same limits before it posts (app/platform/callLimits.ts).
#include <cstddef>
#include <string>
#include <string_view>

namespace ormex {

inline constexpr std::size_t kMaxCallBytes = std::size_t{64} << 20;
inline constexpr int kMaxArgsDepth = 256;

// Empty when the message text `{cmd, args}` keeps to the limits; otherwise
// the refusal. `taken_out` counts the bytes of long texts the bridge took out
// of the message before it became text (they count towards the size).
std::string refuse_call_text(std::string_view text, std::size_t taken_out = 0);

}  // namespace ormex
