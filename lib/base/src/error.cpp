/*
 * Renders an error for display from its kind's fixed prefix and its quoted inner text.
 */
#include "tarnel/error.h"

#include "tarnel/text.h"

namespace tarnel {

const char* error_prefix(TarnelError::Kind kind) {
  switch (kind) {
    case TarnelError::Kind::Tovi: return "Tovi error: ";
    case TarnelError::Kind::Vkd: return "VKD error: ";
    case TarnelError::Kind::Pellum: return "Pellum error: ";
    case TarnelError::Kind::StringPrefix: return "String prefix error: ";
    case TarnelError::Kind::Templating: return "Templating error: ";
    case TarnelError::Kind::Walk: return "Walk error: ";
    case TarnelError::Kind::Filesystem: return "Filesystem error: ";
    case TarnelError::Kind::Io: return "I/O error: ";
    case TarnelError::Kind::Message: return "";
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // about an unhandled kind.
  return "";
}

std::string TarnelError::display() const {
  // Returned unescaped, so line breaks survive; an Io text of a"b instead becomes I/O error:
  // "a\"b".
  if (kind_ == Kind::Message) return text_;
  return error_prefix(kind_) + quoted(text_);
}

}  // namespace tarnel
