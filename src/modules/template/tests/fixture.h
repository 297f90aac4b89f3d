#pragma once
// Shared helpers of the template tests: a context shaped like a page context, and one-shot
// compile-and-render.

#include <string>
#include <string_view>

#include "tarnel/json.h"
#include "tarnel/template.h"

namespace tarnel::testing {

using json::Value;

/// {data, page, site} as a site build hands it to a layout, plus "v": one value of each kind.
inline const Value& page_context() {
  static const Value context = Value::object({
      {"data", nullptr},
      {"page", Value::object({
                   {"url", "/posts/hello"},
                   {"content", "<p>Body</p>"},
                   {"data", Value::object({{"title", "Tom & Jerry's"},
                                           {"layout", "post"},
                                           {"description", ""},
                                           {"user_config", nullptr}})},
               })},
      {"site", Value::object({
                   {"config", Value::object({{"dist_dir", "dist"},
                                             {"copy_files", Value::array({"static", "robots.txt"})},
                                             {"iter_content", Value::array({"posts"})},
                                             {"user_config", Value::object({{"author", "Ann"}})}})},
                   {"iter_content",
                    Value::object({{"posts", Value::array({
                                                 Value::object({{"url", "/posts/first"},
                                                                {"data", Value::object({{"title", "First"}})}}),
                                                 Value::object({{"url", "/posts/second"},
                                                                {"data", Value::object({{"title", "Second"}})}}),
                                             })}})},
               })},
      {"v", Value::object({
                {"yes", true},
                {"no", false},
                {"zero", 0},
                {"one", 1},
                {"minus", -2},
                {"half", 0.5},
                {"nothing", nullptr},
                {"empty", ""},
                {"text", "x"},
                {"none", Value::array({})},
                {"list", Value::array({"a", "b", "c"})},
                {"obj", Value::object({})},
                {"nested", Value::array({Value::array({1, 2}), Value::array({3})})},
                {"0", "key zero"},
                {"key", Value::object({{"1", "one"}})},
            })},
  });
  return context;
}

/// Registers `text` as "t" and renders it; the failure of either step comes back as-is.
inline Result<std::string, TemplateError> render_once(std::string_view text,
                                                      const Value& context = page_context()) {
  TemplateEngine engine;
  if (auto registered = engine.register_template("t", std::string(text)); !registered) {
    return registered.take_failure();
  }
  return engine.render("t", context);
}

/// The output, or the failure's display text behind "error: ", for one-line expectations.
inline std::string outcome(std::string_view text, const Value& context = page_context()) {
  auto rendered = render_once(text, context);
  if (!rendered) return "error: " + rendered.error().display();
  return std::move(rendered).value();
}

}  // namespace tarnel::testing
