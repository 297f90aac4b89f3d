#include "path.h"

#include <charconv>

#include "tarnel/text.h"

namespace tarnel::templates {
namespace {

struct KeywordName {
  std::string_view name;
  Keyword keyword;
};

constexpr KeywordName kKeywords[] = {
    {"@index", Keyword::Index},
    {"@first", Keyword::First},
    {"@last", Keyword::Last},
    {"@root", Keyword::Root},
};

Step make_step(std::string_view source, Slice text) {
  Step step;
  step.text = text;
  const std::string_view digits = text.in(source);
  if (digits.empty()) return step;
  for (const char c : digits) {
    if (c < '0' || c > '9') return step;
  }
  // Too many digits for a number (an overflow) leaves the step a plain name.
  std::uint64_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error == std::errc() && end == digits.data() + digits.size() && index < kNotIndex) {
    step.index = static_cast<std::uint32_t>(index);
  }
  return step;
}

}  // namespace

Result<Path, CompileFault> parse_path(std::string_view source, Slice text, std::vector<Step>& steps) {
  const std::string_view view = text.in(source);
  Path path;
  path.first_step = static_cast<std::uint32_t>(steps.size());
  if (!view.empty() && view.front() == '@') {
    for (const auto& [name, keyword] : kKeywords) {
      if (view == name) path.keyword = keyword;
    }
    if (path.keyword == Keyword::None) {
      return fail(CompileFault{text.offset, fill("Invalid keyword name '{}'", {view})});
    }
    steps.push_back(Step{text, kNotIndex});
    path.step_count = 1;
    return path;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = view.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? view.size() : dot;
    steps.push_back(make_step(source, {text.offset + start, end - start}));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  path.step_count = static_cast<std::uint32_t>(steps.size() - path.first_step);
  return path;
}

}  // namespace tarnel::templates
