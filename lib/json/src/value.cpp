#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "tarnel/json/value.h"

namespace tarnel::json {
namespace {

// Objects of up to this many members are searched from the front.
constexpr std::size_t kScannedMembers = 8;

}  // namespace

const char* kind_name(Kind kind) {
  static constexpr const char* kNames[] = {"null", "boolean", "number", "string", "array", "object"};
  return kNames[static_cast<std::size_t>(kind)];
}

Value::Value(double number) noexcept {
  if (!std::isfinite(number)) return;
  kind_ = Kind::Number;
  number_type_ = NumberType::Double;
  scalar_.real = number;
}

Value::Value(std::string text)
    : kind_(Kind::String), payload_(std::make_shared<const std::string>(std::move(text))) {}

Value Value::array(std::vector<Value> elements) {
  Value value;
  value.kind_ = Kind::Array;
  value.payload_ = std::make_shared<Array>(std::move(elements));
  return value;
}

Value Value::object(std::vector<Member> members) {
  sort_keeping_last(members);
  Value value;
  value.kind_ = Kind::Object;
  value.payload_ = std::make_shared<Object>(std::move(members));
  return value;
}

Value Value::object_of_strings(const TextMap& map) {
  std::vector<Member> members;
  members.reserve(map.size());
  for (const auto& [key, text] : map) members.emplace_back(key, Value(text));
  return object(std::move(members));
}

Value::Value(Value&& other) noexcept
    : kind_(other.kind_),
      number_type_(other.number_type_),
      scalar_(other.scalar_),
      payload_(std::move(other.payload_)) {
  other.kind_ = Kind::Null;
}

Value& Value::operator=(const Value& other) noexcept {
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // The old payload goes through the destructor of `old`, which takes deep trees apart safely.
  Value old(std::move(*this));
  kind_ = other.kind_;
  number_type_ = other.number_type_;
  scalar_ = other.scalar_;
  payload_ = std::move(other.payload_);
  other.kind_ = Kind::Null;
  return *this;
}

Value::~Value() {
  if (owns_container_alone()) release_children();
}

bool Value::owns_container_alone() const noexcept {
  return (kind_ == Kind::Array || kind_ == Kind::Object) && payload_.use_count() == 1;
}

// Destroying a container destroys its elements, which would recurse once per level of nesting.
// Instead every nested container this value alone keeps alive is moved onto a local list and
// emptied there, so each destructor that runs sees at most one level.
void Value::release_children() noexcept {
  std::vector<Value> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    Value next = std::move(pending.back());
    pending.pop_back();
    detach_children(next, pending);
  }
}

void Value::detach_children(Value& value, std::vector<Value>& pending) noexcept {
  if (!value.owns_container_alone()) return;
  // The payload was created non-const and nobody else can see it, so emptying it is safe.
  auto take = [&pending](Value& child) {
    if (child.owns_container_alone()) pending.push_back(std::move(child));
  };
  if (value.kind_ == Kind::Array) {
    auto& elements = const_cast<Array&>(value.array_payload());
    for (Value& element : elements) take(element);
    elements.clear();
  } else {
    auto& members = const_cast<Object&>(value.object_payload());
    for (Member& member : members) take(member.second);
    members.clear();
  }
}

double Value::as_double() const noexcept {
  if (kind_ != Kind::Number) return 0;
  switch (number_type_) {
    case NumberType::Signed: return static_cast<double>(scalar_.signed_integer);
    case NumberType::Unsigned: return static_cast<double>(scalar_.unsigned_integer);
    case NumberType::Double: return scalar_.real;
  }
  return 0;
}

std::optional<std::int64_t> Value::as_int64() const noexcept {
  if (kind_ != Kind::Number) return std::nullopt;
  switch (number_type_) {
    case NumberType::Signed: return scalar_.signed_integer;
    case NumberType::Unsigned:
      if (scalar_.unsigned_integer > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(scalar_.unsigned_integer);
    case NumberType::Double: {
      const double real = scalar_.real;
      // 2^63 is exactly representable; anything at or above it does not fit.
      if (real != std::trunc(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
        return std::nullopt;
      return static_cast<std::int64_t>(real);
    }
  }
  return std::nullopt;
}

std::string_view Value::number_text(NumberBuffer& buffer) const noexcept {
  if (kind_ != Kind::Number) return {};
  char* const first = buffer.data();
  char* const last = first + buffer.size();
  std::to_chars_result written{first, std::errc()};
  switch (number_type_) {
    case NumberType::Signed: written = std::to_chars(first, last, scalar_.signed_integer); break;
    case NumberType::Unsigned: written = std::to_chars(first, last, scalar_.unsigned_integer); break;
    case NumberType::Double: written = std::to_chars(first, last, scalar_.real); break;
  }
  return std::string_view(first, static_cast<std::size_t>(written.ptr - first));
}

void Value::append_number_text(std::string& out) const {
  NumberBuffer buffer;
  out += number_text(buffer);
}

std::string Value::number_text() const {
  std::string text;
  append_number_text(text);
  return text;
}

std::string_view Value::as_string() const noexcept {
  if (kind_ != Kind::String) return {};
  return string_payload();
}

std::span<const Value> Value::elements() const noexcept {
  if (kind_ != Kind::Array) return {};
  return array_payload();
}

const Value* Value::at(std::size_t index) const noexcept {
  if (kind_ != Kind::Array || index >= array_payload().size()) return nullptr;
  return &array_payload()[index];
}

std::span<const Member> Value::members() const noexcept {
  if (kind_ != Kind::Object) return {};
  return object_payload();
}

const Value* Value::find(std::string_view key) const noexcept {
  if (kind_ != Kind::Object) return nullptr;
  const Object& members = object_payload();
  // A page's view, its front matter and the context have three or four members: comparing each key's
  // length settles nearly every one of them without a comparison of bytes, where each step of a binary
  // search compares bytes. `tarnel test` of 10,000 posts, 60 alternating pairs: 0.235 -> 0.226 s
  // (user 0.124 -> 0.115 s, faster in 42 of 60); `build` 859 -> 801 million instructions.
  if (members.size() <= kScannedMembers) {
    for (const Member& member : members) {
      if (member.first == key) return &member.second;
    }
    return nullptr;
  }
  auto found = std::lower_bound(members.begin(), members.end(), key,
                                [](const Member& member, std::string_view k) { return member.first < k; });
  if (found == members.end() || found->first != key) return nullptr;
  return &found->second;
}

std::vector<std::string_view> Value::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(size());
  for (const Member& member : members()) keys.emplace_back(member.first);
  return keys;
}

std::size_t Value::size() const noexcept {
  if (kind_ == Kind::Array) return array_payload().size();
  if (kind_ == Kind::Object) return object_payload().size();
  return 0;
}

bool Value::same_scalar(const Value& a, const Value& b) noexcept {
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Boolean: return a.scalar_.boolean == b.scalar_.boolean;
    case Kind::String: return a.string_payload() == b.string_payload();
    case Kind::Number: {
      if (a.number_type_ == NumberType::Double || b.number_type_ == NumberType::Double)
        return a.as_double() == b.as_double();
      const auto a_signed = a.as_int64();
      const auto b_signed = b.as_int64();
      if (a_signed && b_signed) return *a_signed == *b_signed;
      // At least one is an unsigned number above the signed range, which no signed number equals.
      return a.number_type_ == NumberType::Unsigned && b.number_type_ == NumberType::Unsigned &&
             a.scalar_.unsigned_integer == b.scalar_.unsigned_integer;
    }
    case Kind::Array:
    case Kind::Object: break;
  }
  return false;
}

bool operator==(const Value& a, const Value& b) {
  // An explicit list of pairs still to compare keeps deep values off the call stack.
  std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [left, right] = pending.back();
    pending.pop_back();
    if (left->kind_ != right->kind_) return false;
    if (left->payload_ != nullptr && left->payload_ == right->payload_) continue;
    if (left->kind_ == Kind::Array) {
      const auto l = left->elements();
      const auto r = right->elements();
      if (l.size() != r.size()) return false;
      for (std::size_t i = 0; i < l.size(); ++i) pending.emplace_back(&l[i], &r[i]);
    } else if (left->kind_ == Kind::Object) {
      const auto l = left->members();
      const auto r = right->members();
      if (l.size() != r.size()) return false;
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].first != r[i].first) return false;
        pending.emplace_back(&l[i].second, &r[i].second);
      }
    } else if (!Value::same_scalar(*left, *right)) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnel::json
