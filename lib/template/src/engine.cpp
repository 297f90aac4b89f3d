#include "compiler.h"
#include "position.h"
#include "renderer.h"
#include "tarnel/text.h"
#include "tarnel/templates/template.h"

#include <algorithm>

namespace tarnel::templates {

TemplateEngine::TemplateEngine() = default;
TemplateEngine::~TemplateEngine() = default;
TemplateEngine::TemplateEngine(TemplateEngine&&) noexcept = default;
TemplateEngine& TemplateEngine::operator=(TemplateEngine&&) noexcept = default;

Result<void, TemplateError> TemplateEngine::register_template(std::string name, std::string text) {
  auto program = templates::compile(std::move(text));
  if (!program) return program.take_failure();
  templates_[std::move(name)] = std::make_unique<const templates::Program>(std::move(*program));
  return {};
}

bool TemplateEngine::has_template(std::string_view name) const { return templates_.contains(name); }

std::optional<std::vector<std::string>> TemplateEngine::context_roots(std::string_view name) const {
  const auto found = templates_.find(name);
  if (found == templates_.end()) return std::nullopt;
  const templates::Program& program = *found->second;
  std::vector<std::string> roots;
  for (const templates::Instruction& instruction : program.code) {
    if (instruction.op == templates::Op::Call) return std::nullopt;
    if (instruction.op == templates::Op::Text || instruction.op == templates::Op::Jump ||
        instruction.op == templates::Op::ForNext) {
      continue;
    }
    const templates::Path& path = instruction.path;
    if (path.keyword == templates::Keyword::Root) return std::nullopt;
    if (path.keyword != templates::Keyword::None || path.scope != templates::kInContext || path.step_count == 0) continue;
    std::string root(program.steps[path.first_step].text.in(program.source));
    if (path.step_count > 1) {
      root += '.';
      root += program.steps[path.first_step + 1].text.in(program.source);
    }
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
  }
  return roots;
}

Result<std::string, TemplateError> TemplateEngine::render(std::string_view name,
                                                          const json::Value& context) const {
  std::string out;
  if (auto rendered = render_to(out, name, context); !rendered) return rendered.take_failure();
  return out;
}

Result<void, TemplateError> TemplateEngine::render_to(std::string& out, std::string_view name,
                                                      const json::Value& context, std::size_t most_bytes) const {
  if (auto rendered = run(&out, name, context, most_bytes); !rendered) return rendered.take_failure();
  return {};
}

Result<std::size_t, TemplateError> TemplateEngine::check(std::string_view name, const json::Value& context,
                                                         std::size_t most_bytes) const {
  return run(nullptr, name, context, most_bytes);
}

Result<std::size_t, TemplateError> TemplateEngine::run(std::string* out, std::string_view name,
                                                       const json::Value& context, std::size_t most_bytes) const {
  const auto found = templates_.find(name);
  if (found == templates_.end()) {
    return fail(TemplateError::render(fill("Tried to call an unknown template '{}'", {name})));
  }
  templates::Output output(out);
  const std::size_t mark = output.size();
  const std::size_t limit = most_bytes > SIZE_MAX - mark ? SIZE_MAX : mark + most_bytes;
  templates::Renderer renderer(templates_, output, limit);
  auto rendered = renderer.run(*found->second, context);
  if ((rendered && output.size() > limit) ||
      (!rendered && rendered.error().kind() == TemplateError::Kind::TooLarge)) {
    rendered = fail(TemplateError::too_large(most_bytes));
  }
  if (!rendered) {
    if (out != nullptr) out->resize(mark);  // partial output is never seen
    return rendered.take_failure();
  }
  return output.size() - mark;
}

}  // namespace tarnel::templates
