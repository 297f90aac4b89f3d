#pragma once
// The renderer runs a Program against a context. Calls into other templates push a frame on an
// explicit stack instead of recursing, and every lookup points into the context without copying.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program.h"
#include "tarnel/json/value.h"
#include "tarnel/templates/template.h"

namespace tarnel::templates {

using Registry = std::map<std::string, std::unique_ptr<const Program>, std::less<>>;

/// Where a run's output goes: appended to a text, or only counted by a run that checks a template
/// against a context. Both runs take every step alike, so they meet the same failures.
class Output {
 public:
  /// Appends to `text`, or only counts when it is null.
  explicit Output(std::string* text) : text_(text), size_(text != nullptr ? text->size() : 0) {}

  void append(std::string_view piece) {
    if (text_ != nullptr) text_->append(piece);
    size_ += piece.size();
  }
  /// The bytes the text holds (or would hold).
  std::size_t size() const { return size_; }

 private:
  std::string* text_;
  std::size_t size_;
};

class Renderer {
 public:
  /// Appends output to `out`; after a failure `out` holds whatever was appended before it. Once `out`
  /// holds more than `limit` bytes the run stops with a TooLarge failure.
  Renderer(const Registry& registry, Output& out, std::size_t limit)
      : registry_(registry), out_(out), limit_(limit) {}

  Result<void, TemplateError> run(const Program& program, const json::Value& context);

 private:
  // The value a for/with block bound; for a "for", also where it is in its array.
  struct Scope {
    const json::Value* value = nullptr;
    const json::Value* elements = nullptr;
    std::size_t size = 0;
    std::size_t index = 0;
  };
  // One template being rendered. Its scopes are scopes_[base, base + program->slot_count).
  struct Frame {
    const Program* program;
    const json::Value* context;
    std::size_t base;
    std::size_t pc;
  };
  // The first failure, placed by a source offset of the template it happened in.
  struct Fault {
    std::string reason;
    bool has_place = false;
    std::size_t offset = 0;
    bool in_formatter = false;
    Slice formatter;
  };
  enum class Outcome { Finished, Called, Failed };

  void push_frame(const Program& program, const json::Value& context);
  Outcome run_frame();
  bool print(const Frame& frame, const Instruction& print);
  bool print_keyword(const Frame& frame, const Instruction& print);
  bool test_condition(const Frame& frame, const Instruction& branch, bool& holds);
  bool begin_loop(Frame& frame, const Instruction& begin);
  void next_loop(Frame& frame, const Instruction& next);
  bool bind_with(Frame& frame, const Instruction& begin);
  bool call(const Frame& frame, const Instruction& call);

  const json::Value* lookup(const Frame& frame, const Path& path);
  const Scope* running_loop(const Frame& frame, const Instruction& instruction);
  bool fail_at(std::size_t offset, std::string reason);
  bool fail_unplaced(std::string reason);
  TemplateError error() const;

  const Registry& registry_;
  Output& out_;
  std::size_t limit_;
  std::vector<Frame> frames_;
  std::vector<Scope> scopes_;
  Fault fault_;
};

}  // namespace tarnel::templates
