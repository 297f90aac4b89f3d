/*
 * Builds template failures and turns them into display text. Each factory stores a kind, a reason
 * and, where the kind has them, a name and a place; display() later picks the pattern for that
 * kind. Sub-template and formatter failures share one wrapping helper, and the standalone
 * sub-template prefix goes through it too, which keeps its wording the same as display()'s.
 */
#include "error_text.h"
#include "tarnel/text.h"
#include "tarnel/templates/template.h"

namespace tarnel::templates {
namespace {

std::string line_and_column(std::string_view pattern, TemplatePlace place, std::string_view reason) {
  return fill(pattern, {std::to_string(place.line), std::to_string(place.column), reason});
}

std::string wrapping(std::string_view pattern, std::string_view name, TemplatePlace place,
                     std::string_view reason) {
  return fill(pattern, {name, std::to_string(place.line), std::to_string(place.column), reason});
}

// Placeholders are filled in order, so both patterns must keep name, line, column, reason.
constexpr std::string_view kSubTemplate = "Call to sub-template \"{}\" on line {}, column {} failed. Reason: {}";
constexpr std::string_view kFormatter = "Call to value formatter \"{}\" on line {}, column {} failed. Reason: {}";

}  // namespace

std::string sub_template_prefix(std::string_view name, TemplatePlace place) {
  return wrapping(kSubTemplate, name, place, "");
}


TemplateError TemplateError::compile(TemplatePlace place, std::string reason) {
  return {Kind::Compile, place, {}, std::move(reason)};
}

TemplateError TemplateError::render(std::string reason) {
  return {Kind::Render, std::nullopt, {}, std::move(reason)};
}

TemplateError TemplateError::render(TemplatePlace place, std::string reason) {
  return {Kind::Render, place, {}, std::move(reason)};
}

// The inner failure arrives as finished text and becomes the reason, so display() adds a single
// wrapper and the result reads from the outermost call inwards.
TemplateError TemplateError::sub_template(std::string name, TemplatePlace place, std::string inner_display) {
  return {Kind::SubTemplate, place, std::move(name), std::move(inner_display)};
}

TemplateError TemplateError::formatter(std::string name, TemplatePlace place, std::string reason) {
  return {Kind::Formatter, place, std::move(name), std::move(reason)};
}

TemplateError TemplateError::too_large(std::size_t most_bytes) {
  return {Kind::TooLarge, std::nullopt, {}, fill("The output grew past {} bytes.", {std::to_string(most_bytes)})};
}

// Compile, SubTemplate and Formatter dereference place_ unchecked, relying on their factories
// having stored one; Render may lack it.
std::string TemplateError::display() const {
  switch (kind_) {
    case Kind::Compile:
      return line_and_column("Failed to parse the template (line {}, column {}). Reason: {}", *place_, reason_);
    case Kind::Render:
      if (!place_) return reason_;
      return line_and_column("Encountered rendering error on line {}, column {}. Reason: {}", *place_, reason_);
    case Kind::SubTemplate: return wrapping(kSubTemplate, name_, *place_, reason_);
    case Kind::Formatter: return wrapping(kFormatter, name_, *place_, reason_);
    case Kind::TooLarge: return reason_;
  }
  return reason_;
}

}  // namespace tarnel::templates
