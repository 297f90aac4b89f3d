#include "renderer.h"

#include <charconv>
#include <optional>

#include "error_text.h"
#include "position.h"
#include "tarnel/text.h"

namespace tarnel::templates {
namespace {

constexpr const char* kNotPrintable = "Expected a printable value but found array or object.";
constexpr const char* kOutsideLoop = "Used @index outside of a foreach block.";

bool is_truthy(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return false;
    case json::Kind::Boolean: return value.as_bool();
    case json::Kind::Number: return value.as_double() != 0;
    case json::Kind::String: return !value.as_string().empty();
    case json::Kind::Array: return value.size() != 0;
    case json::Kind::Object: return true;
  }
  return false;
}

// The default formatter, and "unescaped" alike: nothing is escaped.
bool append_printable(Output& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return true;
    case json::Kind::Boolean: out.append(value.as_bool() ? "true" : "false"); return true;
    case json::Kind::Number: {
      json::NumberBuffer buffer;
      out.append(value.number_text(buffer));
      return true;
    }
    case json::Kind::String: out.append(value.as_string()); return true;
    case json::Kind::Array:
    case json::Kind::Object: return false;
  }
  return false;
}

void append_count(Output& out, std::size_t count) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, count);
  out.append(std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
}

std::string available_keys(const json::Value& value) {
  if (!value.is_object()) return {};
  std::string list = " Available values at this level are ";
  bool first = true;
  for (const json::Member& member : value.members()) {
    if (!first) list += ", ";
    first = false;
    list += '\'';
    list += member.first;
    list += '\'';
  }
  return list;
}

}  // namespace

Result<void, TemplateError> Renderer::run(const Program& program, const json::Value& context) {
  push_frame(program, context);
  while (!frames_.empty()) {
    switch (run_frame()) {
      case Outcome::Finished:
        frames_.pop_back();
        if (!frames_.empty()) ++frames_.back().pc;  // past the Call that started the frame
        break;
      case Outcome::Called: break;
      case Outcome::Failed:
        if (out_.size() > limit_) return fail(TemplateError::too_large(limit_));
        return fail(error());
    }
  }
  return {};
}

void Renderer::push_frame(const Program& program, const json::Value& context) {
  const std::size_t base = frames_.empty() ? 0 : frames_.back().base + frames_.back().program->slot_count;
  if (scopes_.size() < base + program.slot_count) scopes_.resize(base + program.slot_count);
  frames_.push_back({&program, &context, base, 0});
}

// Runs the innermost frame until it ends, fails, or calls another template.
Renderer::Outcome Renderer::run_frame() {
  Frame& frame = frames_.back();
  const Program& program = *frame.program;
  const std::vector<Instruction>& code = program.code;
  while (frame.pc < code.size()) {
    // Checked before every instruction, so output that loops multiply stops growing near the limit.
    if (out_.size() > limit_) return Outcome::Failed;
    const Instruction& instruction = code[frame.pc];
    switch (instruction.op) {
      case Op::Text:
        out_.append(instruction.text.in(program.source));
        ++frame.pc;
        break;
      case Op::Print:
        if (!print(frame, instruction)) return Outcome::Failed;
        ++frame.pc;
        break;
      case Op::Branch: {
        bool holds = false;
        if (!test_condition(frame, instruction, holds)) return Outcome::Failed;
        frame.pc = holds ? frame.pc + 1 : instruction.target;
        break;
      }
      case Op::Jump: frame.pc = instruction.target; break;
      case Op::ForBegin:
        if (!begin_loop(frame, instruction)) return Outcome::Failed;
        break;
      case Op::ForNext: next_loop(frame, instruction); break;
      case Op::WithBegin:
        if (!bind_with(frame, instruction)) return Outcome::Failed;
        break;
      case Op::Call:
        // The new frame is pushed; `frame` must not be touched after this.
        return call(frame, instruction) ? Outcome::Called : Outcome::Failed;
    }
  }
  return Outcome::Finished;
}

bool Renderer::print(const Frame& frame, const Instruction& print) {
  if (print.path.keyword != Keyword::None) return print_keyword(frame, print);
  const json::Value* value = lookup(frame, print.path);
  if (value == nullptr) return false;
  switch (print.formatter) {
    case Formatter::Default:
      return append_printable(out_, *value) || fail_unplaced(kNotPrintable);
    case Formatter::Unescaped:
      if (append_printable(out_, *value)) return true;
      fail_at(print.text.offset, kNotPrintable);
      fault_.in_formatter = true;
      fault_.formatter = print.text;
      return false;
    case Formatter::Unknown:
      return fail_at(print.text.offset,
                     fill("Tried to call an unknown formatter '{}'", {print.text.in(frame.program->source)}));
  }
  return false;
}

bool Renderer::print_keyword(const Frame& frame, const Instruction& print) {
  if (print.path.keyword == Keyword::Root) {
    return append_printable(out_, *frame.context) || fail_unplaced(kNotPrintable);
  }
  const Scope* loop = running_loop(frame, print);
  if (loop == nullptr) return false;
  switch (print.path.keyword) {
    case Keyword::Index: append_count(out_, loop->index); break;
    case Keyword::First: out_.append(loop->index == 0 ? "true" : "false"); break;
    case Keyword::Last: out_.append(loop->index + 1 == loop->size ? "true" : "false"); break;
    case Keyword::None:
    case Keyword::Root: break;
  }
  return true;
}

bool Renderer::test_condition(const Frame& frame, const Instruction& branch, bool& holds) {
  const Keyword keyword = branch.path.keyword;
  if (keyword == Keyword::None || keyword == Keyword::Root) {
    const json::Value* value = keyword == Keyword::Root ? frame.context : lookup(frame, branch.path);
    if (value == nullptr) return false;
    holds = is_truthy(*value);
  } else {
    const Scope* loop = running_loop(frame, branch);
    if (loop == nullptr) return false;
    holds = keyword == Keyword::Index   ? loop->index != 0
            : keyword == Keyword::First ? loop->index == 0
                                        : loop->index + 1 == loop->size;
  }
  if (branch.negate) holds = !holds;
  return true;
}

bool Renderer::begin_loop(Frame& frame, const Instruction& begin) {
  const Path& path = begin.path;
  const json::Value* array = nullptr;
  if (path.keyword == Keyword::Root) {
    array = frame.context;
  } else if (path.keyword == Keyword::None) {
    array = lookup(frame, path);
    if (array == nullptr) return false;
  }
  if (array == nullptr || !array->is_array()) {
    const Step& last = frame.program->steps[path.first_step + path.step_count - 1];
    return fail_at(last.text.offset, fill("Expected an array for path '{}' but found a non-iterable value.",
                                          {frame.program->text_of(path)}));
  }
  const auto elements = array->elements();
  if (elements.empty()) {
    frame.pc = begin.target;
    return true;
  }
  scopes_[frame.base + begin.slot] = {&elements[0], elements.data(), elements.size(), 0};
  ++frame.pc;
  return true;
}

void Renderer::next_loop(Frame& frame, const Instruction& next) {
  Scope& loop = scopes_[frame.base + next.slot];
  if (++loop.index < loop.size) {
    loop.value = &loop.elements[loop.index];
    frame.pc = next.target;
  } else {
    ++frame.pc;
  }
}

bool Renderer::bind_with(Frame& frame, const Instruction& begin) {
  const json::Value* value = lookup(frame, begin.path);
  if (value == nullptr) return false;
  scopes_[frame.base + begin.slot] = {value, nullptr, 0, 0};
  ++frame.pc;
  return true;
}

// The called template sees only the value at the call's path, always a part of the caller's
// context, so a chain of calls ends at the latest when the context's nesting does.
bool Renderer::call(const Frame& frame, const Instruction& call) {
  const json::Value* value = lookup(frame, call.path);
  if (value == nullptr) return false;
  const std::string_view name = call.text.in(frame.program->source);
  const auto found = registry_.find(name);
  if (found == registry_.end()) {
    return fail_at(call.text.offset, fill("Tried to call an unknown template '{}'", {name}));
  }
  push_frame(*found->second, *value);
  return true;
}

// The first step is answered by the for/with scope the compiler chose, or by the context; the
// remaining steps are resolved one by one, array index first, then object key.
const json::Value* Renderer::lookup(const Frame& frame, const Path& path) {
  const Program& program = *frame.program;
  const Step* steps = program.steps.data() + path.first_step;
  const json::Value* value = frame.context;
  std::size_t step = 0;
  if (path.scope != kInContext) {
    value = scopes_[frame.base + path.scope].value;
    step = 1;
  }
  for (; step < path.step_count; ++step) {
    const Step& current = steps[step];
    const std::string_view name = current.text.in(program.source);
    const json::Value* next = current.index != kNotIndex ? value->at(current.index) : nullptr;
    if (next == nullptr) next = value->find(name);
    if (next == nullptr) {
      fail_at(current.text.offset, fill("Failed to find value '{}' from path '{}'.{}",
                                        {name, program.text_of(path), available_keys(*value)}));
      return nullptr;
    }
    value = next;
  }
  return value;
}

const Renderer::Scope* Renderer::running_loop(const Frame& frame, const Instruction& instruction) {
  if (instruction.slot == kNoLoop) {
    fail_unplaced(kOutsideLoop);
    return nullptr;
  }
  return &scopes_[frame.base + instruction.slot];
}

bool Renderer::fail_at(std::size_t offset, std::string reason) {
  fault_ = Fault{std::move(reason), true, offset, false, {}};
  return false;
}

bool Renderer::fail_unplaced(std::string reason) {
  fault_ = Fault{std::move(reason), false, 0, false, {}};
  return false;
}

// The failure as seen from the outermost template: each call on the way wraps it once. The
// wrapping texts are joined outermost first in one pass, so a deep chain of calls stays linear.
TemplateError Renderer::error() const {
  const Frame& innermost = frames_.back();
  const std::string_view source = innermost.program->source;
  TemplateError error = TemplateError::render(fault_.reason);
  if (fault_.in_formatter) {
    error = TemplateError::formatter(std::string(fault_.formatter.in(source)),
                                     place_at(source, fault_.offset), fault_.reason);
  } else if (fault_.has_place) {
    error = TemplateError::render(place_at(source, fault_.offset), fault_.reason);
  }
  if (frames_.size() == 1) return error;

  struct CallSite {
    std::string_view name;
    TemplatePlace place;
  };
  std::vector<CallSite> calls;
  // Usually every frame runs the same template, so its line feeds are found once.
  const Program* cached = nullptr;
  std::optional<PlaceFinder> finder;
  for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
    const Program& caller = *frames_[i].program;
    if (&caller != cached) {
      finder.emplace(caller.source);
      cached = &caller;
    }
    const Slice name = caller.code[frames_[i].pc].text;
    calls.push_back({name.in(caller.source), finder->at(name.offset)});
  }
  std::string inner;
  for (std::size_t i = 1; i < calls.size(); ++i) {
    inner += sub_template_prefix(calls[i].name, calls[i].place);
  }
  inner += error.display();
  return TemplateError::sub_template(std::string(calls[0].name), calls[0].place, std::move(inner));
}

}  // namespace tarnel::templates
