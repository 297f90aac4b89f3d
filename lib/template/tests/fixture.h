#pragma once
// Shared helpers of the template tests: a context shaped like a page context, and one-shot
// compile-and-render.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tarnel/json/value.h"
#include "tarnel/templates/template.h"

namespace tarnel::templates::testing {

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

/// Renders `name`, and checks it too: the check must reach the render's verdict, with the same failure,
/// or give the size of the output.
inline Result<std::string, TemplateError> render_checked(const TemplateEngine& engine, std::string_view name,
                                                         const Value& context, std::size_t most_bytes = SIZE_MAX) {
  std::string out;
  auto rendered = engine.render_to(out, name, context, most_bytes);
  const auto checked = engine.check(name, context, most_bytes);
  EXPECT_EQ(static_cast<bool>(checked), static_cast<bool>(rendered)) << "check and render of " << name;
  if (rendered) {
    if (checked) {
      EXPECT_EQ(*checked, out.size()) << "the size a check gives for " << name;
    }
    return out;
  }
  if (!checked) {
    EXPECT_EQ(checked.error().display(), rendered.error().display());
    EXPECT_EQ(checked.error().kind(), rendered.error().kind());
    EXPECT_EQ(checked.error().place(), rendered.error().place());
  }
  return rendered.take_failure();
}

/// Registers `text` as "t" and renders it; the failure of either step comes back as-is.
inline Result<std::string, TemplateError> render_once(std::string_view text,
                                                      const Value& context = page_context()) {
  TemplateEngine engine;
  if (auto registered = engine.register_template("t", std::string(text)); !registered) {
    return registered.take_failure();
  }
  return render_checked(engine, "t", context);
}

/// The output, or the failure's display text behind "error: ", for one-line expectations.
inline std::string outcome(std::string_view text, const Value& context = page_context()) {
  auto rendered = render_once(text, context);
  if (!rendered) return "error: " + rendered.error().display();
  return std::move(rendered).value();
}

}  // namespace tarnel::templates::testing
