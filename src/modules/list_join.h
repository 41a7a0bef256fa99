// Directive lists and grid sets built from shared pieces: where two modules'
// lists (or two sets of one grid) repeat the same run of entries, the run is
// written once and joined in at compile time, so a change to it cannot reach
// one copy and miss the other.
#pragma once

#include <array>
#include <cstddef>
#include <span>

// The entries of every list, in order, as one array (pass `.data()` where a
// `const char* const*` is wanted). A braced list works as a piece:
// JoinLists({"0: "}, kRows, {"$end"}).
template <size_t... N>
constexpr std::array<const char*, (N + ...)> JoinLists(const char* const (&... lists)[N]) {
  std::array<const char*, (N + ...)> out{};
  size_t k = 0;
  for (const auto& list : {std::span<const char* const>(lists)...})
    for (const char* entry : list) out[k++] = entry;
  return out;
}
