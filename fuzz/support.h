#pragma once
// Shared by the fuzz targets: turning the fuzzer's bytes into the text the program would see, and
// checks that stop the run with a readable reason.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tarnel/utf8.h"

namespace tarnel::fuzz {

/// The program reads every file as UTF-8 and refuses anything else before a language sees it, so
/// the targets see UTF-8 too. Ill-formed bytes become U+FFFD instead of throwing the input away, which
/// keeps most of what the mutation did.
inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return utf8::to_valid(std::string_view(reinterpret_cast<const char*>(data), size));
}

/// The models the targets compare against recurse where the languages nest, so they only take inputs
/// this long (the fuzzer's own default limit), where the depth cannot exhaust the stack.
inline constexpr std::size_t kModelInputLimit = 4096;

/// Loops multiply: each nested "for" repeats everything inside it once per element, so a layout with many
/// loops renders output exponential in their nesting (as the language means it to), and a few dozen
/// bytes can ask for gigabytes. Such texts are only compiled by the targets; the engine's tests render
/// deeply nested loops over one-element arrays.
inline constexpr std::size_t kMostLoopsRendered = 8;

/// True when `layout` holds more than kMostLoopsRendered loops ("for", also counted in "endfor").
inline bool renders_too_much(std::string_view layout) {
  std::size_t count = 0;
  for (std::size_t at = layout.find("for"); at != std::string_view::npos; at = layout.find("for", at + 1)) ++count;
  return count > kMostLoopsRendered;
}

/// Ends the run with `what` when `ok` is false; libFuzzer then keeps the input as a crash.
inline void require(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "detail: %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

/// Every text shown to users is UTF-8 when the input was.
inline void require_utf8(std::string_view text, const char* what) { require(utf8::is_valid(text), what, text); }

}  // namespace tarnel::fuzz
