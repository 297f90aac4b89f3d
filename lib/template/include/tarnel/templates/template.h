#pragma once
// The layout template engine: compiles layouts into a registry by name and renders them against a
// JSON value.
//
// Three tags: "{# comment #}", "{{ block }}" (if/else/endif, for/endfor, with/endwith, call) and
// "{ value }" (a path, optionally "| formatter"). A backslash right before "{" makes it literal.
// A "-" just inside a tag's braces trims the white space of the literal text on that side.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/result.h"
#include "tarnel/json/value.h"

namespace tarnel::templates {

struct Program;

/// A place in a template text: line 1 + the line feeds before it, column = bytes since the last one.
struct TemplatePlace {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const TemplatePlace&, const TemplatePlace&) = default;
};

/// A failure to compile or to render a template.
class TemplateError {
 public:
  enum class Kind {
    Compile,      // the text is not a valid template
    Render,       // rendering failed, at a place or without one
    SubTemplate,  // a template run by "call" failed; reason() is that failure's display text
    Formatter,    // the formatter named in a value tag failed; reason() is its failure text
    TooLarge,     // the output grew past the bytes render_to was allowed to append
  };

  static TemplateError compile(TemplatePlace place, std::string reason);
  static TemplateError render(std::string reason);
  static TemplateError render(TemplatePlace place, std::string reason);
  static TemplateError sub_template(std::string name, TemplatePlace place, std::string inner_display);
  static TemplateError formatter(std::string name, TemplatePlace place, std::string reason);
  static TemplateError too_large(std::size_t most_bytes);

  Kind kind() const { return kind_; }
  /// Where the failure happened; always set except for render failures without a place.
  const std::optional<TemplatePlace>& place() const { return place_; }
  /// The template or formatter name of the two wrapping failures; empty otherwise.
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  /// The text users see ("Failed to parse the template (line 1, column 3). Reason: ...").
  std::string display() const;

 private:
  TemplateError(Kind kind, std::optional<TemplatePlace> place, std::string name, std::string reason)
      : kind_(kind), place_(place), name_(std::move(name)), reason_(std::move(reason)) {}

  Kind kind_;
  std::optional<TemplatePlace> place_;
  std::string name_;
  std::string reason_;
};

/// A registry of compiled templates. Compile once, render as often as needed: rendering never
/// changes the engine, and it reads the context in place without copying values out of it.
class TemplateEngine {
 public:
  /// An empty registry; the formatter "unescaped" and the default formatter print alike.
  TemplateEngine();
  ~TemplateEngine();
  TemplateEngine(TemplateEngine&&) noexcept;
  TemplateEngine& operator=(TemplateEngine&&) noexcept;

  /// Compiles `text` and stores it under `name`, replacing a template of that name. On a compile
  /// failure nothing is stored. The compiled template keeps the text (for names and the places of
  /// failures), so hand it over with std::move to save a copy.
  Result<void, TemplateError> register_template(std::string name, std::string text);

  bool has_template(std::string_view name) const;

  /// What of the context rendering `name` can read: the first two steps ("site.config"), or the one
  /// step of a one-step path ("data"), of every path whose first step no for/with name takes. Nothing
  /// when it can read anything ("@root", or a "call", whose context is a value of its own), and also
  /// for an unknown name.
  std::optional<std::vector<std::string>> context_roots(std::string_view name) const;

  /// Renders the template `name` with `context` as the whole context.
  Result<std::string, TemplateError> render(std::string_view name, const json::Value& context) const;

  /// Like render, but appends to `out`; on failure `out` is left as it was. Rendering stops with a
  /// TooLarge failure as soon as it has appended more than `most_bytes`, so a layout whose loops multiply
  /// the output fails before it takes the machine's memory.
  Result<void, TemplateError> render_to(std::string& out, std::string_view name, const json::Value& context,
                                        std::size_t most_bytes = SIZE_MAX) const;

  /// Takes the steps render_to takes, and fails exactly as it would, but produces no output: its bytes
  /// are only counted, against `most_bytes`, and their number is the result. For a caller that must know
  /// a template renders before it can keep or write what it renders.
  Result<std::size_t, TemplateError> check(std::string_view name, const json::Value& context,
                                           std::size_t most_bytes = SIZE_MAX) const;

 private:
  /// Appends to `out`, or only counts when it is null; the result is the number of bytes appended.
  Result<std::size_t, TemplateError> run(std::string* out, std::string_view name, const json::Value& context,
                                         std::size_t most_bytes) const;

  std::map<std::string, std::unique_ptr<const Program>, std::less<>> templates_;
};

}  // namespace tarnel::templates
