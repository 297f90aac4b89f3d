#pragma once
// The texts of the wrapping failures, shared by TemplateError and the renderer, which joins a
// whole chain of them at once.

#include <string>
#include <string_view>

#include "tarnel/templates/template.h"

namespace tarnel::templates {

/// "Call to sub-template "NAME" on line L, column C failed. Reason: " (the inner text follows).
std::string sub_template_prefix(std::string_view name, TemplatePlace place);

}  // namespace tarnel::templates
