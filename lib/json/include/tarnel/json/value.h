#pragma once
// The value model layouts are rendered against: null, boolean, number, string, array and object.
//
// Values are immutable once built. Strings, arrays and objects keep their payload behind a shared
// pointer, so copying a value (a listing of every page of a site, say) costs one reference count,
// not a deep copy; a page context can refer to the site-wide values instead of owning copies.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel/text_map.h"

namespace tarnel::json {

enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

/// The lower-case name of a kind ("null", "boolean", "number", "string", "array", "object").
const char* kind_name(Kind kind);

class Value;

/// Room for the decimal text of any number: 20 digits and a sign for integers, at most 24 characters
/// for the shortest text of a double.
using NumberBuffer = std::array<char, 32>;

/// One member of an object: its key and its value.
using Member = std::pair<std::string, Value>;

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

class Value {
 public:
  /// Null.
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool boolean) noexcept : kind_(Kind::Boolean) { scalar_.boolean = boolean; }
  /// Integers stay exact and print as plain decimal.
  template <Integer I>
  Value(I number) noexcept : kind_(Kind::Number) {
    if constexpr (std::is_signed_v<I>) {
      number_type_ = NumberType::Signed;
      scalar_.signed_integer = number;
    } else {
      number_type_ = NumberType::Unsigned;
      scalar_.unsigned_integer = number;
    }
  }
  /// A finite double; NaN and the infinities have no place in the model and become null.
  Value(double number) noexcept;
  Value(std::string text);
  Value(std::string_view text) : Value(std::string(text)) {}
  Value(const char* text) : Value(std::string(text)) {}
  /// Other pointers would silently become booleans.
  template <class T>
  Value(const T* pointer) = delete;

  static Value array(std::vector<Value> elements);
  /// Members are sorted by key in ascending byte order; of two members with one key the last stays.
  static Value object(std::vector<Member> members);
  /// An object whose members are the strings of a map.
  static Value object_of_strings(const TextMap& map);

  Value(const Value& other) noexcept = default;
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  /// Takes nested arrays and objects apart one by one, so deep nesting cannot exhaust the stack.
  ~Value();

  Kind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == Kind::Null; }
  bool is_boolean() const noexcept { return kind_ == Kind::Boolean; }
  bool is_number() const noexcept { return kind_ == Kind::Number; }
  bool is_string() const noexcept { return kind_ == Kind::String; }
  bool is_array() const noexcept { return kind_ == Kind::Array; }
  bool is_object() const noexcept { return kind_ == Kind::Object; }

  /// The boolean; false for any other kind.
  bool as_bool() const noexcept { return kind_ == Kind::Boolean && scalar_.boolean; }
  /// The number as a double; 0 for any other kind.
  double as_double() const noexcept;
  /// The number when it is an integer that fits; nothing otherwise.
  std::optional<std::int64_t> as_int64() const noexcept;
  /// Appends the number's decimal text: integers exactly, doubles as the shortest text that reads
  /// back as the same double. Appends nothing for other kinds.
  void append_number_text(std::string& out) const;
  std::string number_text() const;
  /// The same text, written into `buffer`; empty for other kinds.
  std::string_view number_text(NumberBuffer& buffer) const noexcept;

  /// The text of a string; empty for any other kind.
  std::string_view as_string() const noexcept;

  /// The elements of an array; empty for any other kind.
  std::span<const Value> elements() const noexcept;
  /// The element at `index` of an array, or nullptr.
  const Value* at(std::size_t index) const noexcept;

  /// The members of an object in ascending byte order of their keys; empty for any other kind.
  std::span<const Member> members() const noexcept;
  /// The member value for `key` (binary search), or nullptr when absent or not an object.
  const Value* find(std::string_view key) const noexcept;
  /// The keys of an object in ascending byte order.
  std::vector<std::string_view> keys() const;

  /// The number of elements of an array or members of an object; 0 for any other kind.
  std::size_t size() const noexcept;

  /// Compact JSON text of the value, for tests and diagnostics.
  std::string to_json() const;

  /// Deep equality; numbers compare by value, whatever their representation.
  friend bool operator==(const Value& a, const Value& b);

 private:
  enum class NumberType : std::uint8_t { Signed, Unsigned, Double };
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  const std::string& string_payload() const noexcept {
    return *static_cast<const std::string*>(payload_.get());
  }
  const Array& array_payload() const noexcept { return *static_cast<const Array*>(payload_.get()); }
  const Object& object_payload() const noexcept {
    return *static_cast<const Object*>(payload_.get());
  }
  bool owns_container_alone() const noexcept;
  void release_children() noexcept;
  static void detach_children(Value& value, std::vector<Value>& pending) noexcept;
  static bool same_scalar(const Value& a, const Value& b) noexcept;

  Kind kind_ = Kind::Null;
  NumberType number_type_ = NumberType::Signed;
  union Scalar {
    bool boolean;
    std::int64_t signed_integer;
    std::uint64_t unsigned_integer;
    double real;
  } scalar_{};
  // A std::string, Array or Object for the three kinds with a payload; empty otherwise.
  std::shared_ptr<const void> payload_;
};

}  // namespace tarnel::json
