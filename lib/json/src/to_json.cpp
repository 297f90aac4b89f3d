/*
 * Writes a value as JSON text without added whitespace, keeping unfinished containers on an
 * explicit stack, so deep nesting costs heap memory instead of call stack. A scalar is appended at
 * once, while an array or object gets its opening bracket and a stack entry. The loop then handles
 * one child of the innermost container per pass and pops the entry after its closing bracket.
 */
#include "tarnel/json/value.h"

namespace tarnel::json {
namespace {

void append_string_literal(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Boolean: out += value.as_bool() ? "true" : "false"; break;
    case Kind::Number: value.append_number_text(out); break;
    case Kind::String: append_string_literal(out, value.as_string()); break;
    case Kind::Array:
    case Kind::Object: break;
  }
}

// A container being written and how many of its children are done.
struct OpenContainer {
  const Value* value;
  std::size_t next;
};

}  // namespace

std::string Value::to_json() const {
  std::string out;
  std::vector<OpenContainer> open;
  auto write = [&](const Value& value) {
    if (value.is_array() || value.is_object()) {
      out.push_back(value.is_array() ? '[' : '{');
      open.push_back({&value, 0});
    } else {
      append_scalar(out, value);
    }
  };
  write(*this);
  while (!open.empty()) {
    OpenContainer& top = open.back();
    const Value& container = *top.value;
    // An empty container is closed on its first pass, giving [] or {}.
    if (top.next == container.size()) {
      out.push_back(container.is_array() ? ']' : '}');
      open.pop_back();
      continue;
    }
    if (top.next > 0) out.push_back(',');
    // Counting the child before writing it lets this container resume at the next one after a
    // nested container is popped.
    const std::size_t index = top.next++;
    // `top` may dangle once `write` opens a nested container, so it is not used after this point.
    if (container.is_array()) {
      write(container.elements()[index]);
    } else {
      const Member& member = container.members()[index];
      append_string_literal(out, member.first);
      out.push_back(':');
      write(member.second);
    }
  }
  return out;
}

}  // namespace tarnel::json
