// Any text must compile or fail cleanly, and what compiles must render or fail cleanly, also when
// it calls itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel/json.h"
#include "tarnel/template.h"

namespace {

const tarnel::json::Value& fuzz_context() {
  using tarnel::json::Value;
  static const Value context = Value::object({
      {"a", Value::array({1, "x", Value::object({{"b", true}, {"a", Value::array({})}})})},
      {"b", Value::object({{"a", nullptr}, {"0", 2.5}, {"c", Value::object({{"a", "deep"}})}})},
      {"c", ""},
      {"t", "t"},
  });
  return context;
}

// Loops multiply: each nested "for" over the three-element array repeats everything inside it, so a text
// with many loops renders output exponential in their nesting (as the language means it to). Such texts are
// only compiled here; the engine's tests render deeply nested loops over one-element arrays.
constexpr std::size_t kMostLoopsRendered = 8;

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tarnel::TemplateEngine engine;
  if (!engine.register_template("t", std::string(text))) return 0;
  if (count_of(text, "for") > kMostLoopsRendered) return 0;
  auto rendered = engine.render("t", fuzz_context());
  if (!rendered) (void)rendered.error().display();
  return 0;
}
