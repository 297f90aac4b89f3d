// Any text must compile or fail cleanly, and what compiles must render or fail cleanly, also when
// it calls itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support.h"
#include "tarnel/json/value.h"
#include "tarnel/templates/template.h"

namespace {

// Built on the first call and shared by all later ones. The value of "t" is also the name the text
// is registered under.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tarnel::templates::TemplateEngine engine;
  if (!engine.register_template("t", std::string(text))) return 0;
  // Asked after registering, so a text with too many loops is still compiled before it is left out
  // of rendering.
  if (tarnel::fuzz::renders_too_much(text)) return 0;
  auto rendered = engine.render("t", fuzz_context());
  const auto checked = engine.check("t", fuzz_context());
  // This has to come first: it ends the run when the verdicts differ, so below it `checked` holds
  // a value exactly when `rendered` does, and reading its value or its error is valid in the
  // matching branch.
  tarnel::fuzz::require(checked.ok() == rendered.ok(), "a check reaches the render's verdict");
  if (rendered) tarnel::fuzz::require(*checked == rendered->size(), "a check gives the output's size");
  if (!rendered) {
    const std::string shown = rendered.error().display();
    tarnel::fuzz::require(checked.error().display() == shown, "a check fails as the render does", shown);
  }
  return 0;
}
