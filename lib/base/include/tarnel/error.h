#pragma once
// TarnelError: the program's one error value. A failure becomes a TarnelError exactly once, where it
// leaves its own subsystem, and then travels unchanged back to main, which prints its display text.

#include <string>

#include "tarnel/result.h"

namespace tarnel {

class TarnelError {
 public:
  enum class Kind { Tovi, Vkd, Pellum, StringPrefix, Templating, Walk, Filesystem, Io, Message };

  static TarnelError tovi(std::string text) { return {Kind::Tovi, std::move(text)}; }
  static TarnelError vkd(std::string text) { return {Kind::Vkd, std::move(text)}; }
  static TarnelError pellum(std::string text) { return {Kind::Pellum, std::move(text)}; }
  static TarnelError string_prefix(std::string text) { return {Kind::StringPrefix, std::move(text)}; }
  static TarnelError templating(std::string text) { return {Kind::Templating, std::move(text)}; }
  static TarnelError walk(std::string text) { return {Kind::Walk, std::move(text)}; }
  static TarnelError filesystem(std::string text) { return {Kind::Filesystem, std::move(text)}; }
  static TarnelError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static TarnelError message(std::string text) { return {Kind::Message, std::move(text)}; }

  Kind kind() const { return kind_; }
  /// The inner text as the subsystem rendered it, without prefix or quoting.
  const std::string& text() const { return text_; }
  /// The variant's prefix and the quoted inner text; a Message shows its text alone.
  std::string display() const;

 private:
  TarnelError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

/// The prefix each variant puts before its quoted text ("" for Message).
const char* error_prefix(TarnelError::Kind kind);

template <class T>
using TarnelResult = Result<T, TarnelError>;

}  // namespace tarnel
