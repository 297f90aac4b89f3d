#pragma once
// A VKD text as a document: the ordered entries of its statements, with sections nested in them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vkd {

struct VkdEntry;

/// The entries of one section, in text order.
using VkdSection = std::vector<VkdEntry>;

/// A whole document: its top-level entries in text order.
using VkdDocument = std::vector<VkdEntry>;

/// The kinds of entries. Every kind after Comment is also the kind of the value it holds.
enum class VkdEntryKind {
  Comment,
  Bool,
  Str,
  Float,
  Int,
  BoolArray,
  FloatArray,
  IntArray,
  StrArray,
  Section,
  SectionArray,
};

/// The value of an entry. Sections nest without limit, so a value is move-only (nothing copies a
/// tree recursively) and its destructor takes nested sections apart with an explicit stack.
class VkdValue {
 public:
  /// Alternative i holds the value of entry kind i; a comment holds the empty alternative.
  using Storage = std::variant<std::monostate, bool, std::string, double, std::uint64_t,
                               std::vector<bool>, std::vector<double>, std::vector<std::uint64_t>,
                               std::vector<std::string>, VkdSection, std::vector<VkdSection>>;

  /// The C++ type that holds a value of kind K.
  template <VkdEntryKind K>
  using Type = std::variant_alternative_t<static_cast<std::size_t>(K), Storage>;

  VkdValue() = default;
  VkdValue(VkdValue&&) noexcept = default;
  VkdValue& operator=(VkdValue&&) noexcept = default;
  VkdValue(const VkdValue&) = delete;
  VkdValue& operator=(const VkdValue&) = delete;
  ~VkdValue();

  /// A value of kind K built from `args` (an empty array or section when no argument is given).
  template <VkdEntryKind K, class... Args>
  static VkdValue make(Args&&... args) {
    return VkdValue(
        Storage(std::in_place_index<static_cast<std::size_t>(K)>, std::forward<Args>(args)...));
  }

  /// Replaces the value with one of kind K built from `args`.
  template <VkdEntryKind K, class... Args>
  void emplace(Args&&... args) {
    // Building the alternative first keeps variant::emplace on its non-throwing path.
    storage_.template emplace<static_cast<std::size_t>(K)>(Type<K>(std::forward<Args>(args)...));
  }

  VkdEntryKind kind() const { return static_cast<VkdEntryKind>(storage_.index()); }

  /// The held value; K must be kind().
  template <VkdEntryKind K>
  Type<K>& as() {
    return std::get<static_cast<std::size_t>(K)>(storage_);
  }
  template <VkdEntryKind K>
  const Type<K>& as() const {
    return std::get<static_cast<std::size_t>(K)>(storage_);
  }

  /// The held value, or null when the value has another kind.
  template <VkdEntryKind K>
  Type<K>* get_if() {
    return std::get_if<static_cast<std::size_t>(K)>(&storage_);
  }
  template <VkdEntryKind K>
  const Type<K>* get_if() const {
    return std::get_if<static_cast<std::size_t>(K)>(&storage_);
  }

 private:
  explicit VkdValue(Storage storage);

  bool holds_sections() const {
    return kind() == VkdEntryKind::Section || kind() == VkdEntryKind::SectionArray;
  }
  // Destroys nested sections with an explicit stack instead of recursive destructors.
  void take_apart();

  Storage storage_;
};

/// One statement: a comment (empty key, empty value) or a key with its value. Keys may be empty.
struct VkdEntry {
  std::string key;
  VkdValue value;

  VkdEntryKind kind() const { return value.kind(); }
};

// Defined once VkdEntry is complete: destroying a Storage destroys sections of entries.
inline VkdValue::VkdValue(Storage storage) : storage_(std::move(storage)) {}

inline VkdValue::~VkdValue() {
  if (holds_sections()) take_apart();
}

}  // namespace vkd
