#include "vkd/document.h"

namespace vkd {
namespace {

// Moves the sections that `value` holds onto `pending`, so that `value` dies without recursing.
void detach_sections(VkdValue& value, std::vector<VkdSection>& pending) {
  if (auto* section = value.get_if<VkdEntryKind::Section>()) {
    if (!section->empty()) pending.push_back(std::move(*section));
    section->clear();
  } else if (auto* sections = value.get_if<VkdEntryKind::SectionArray>()) {
    for (VkdSection& element : *sections) {
      if (!element.empty()) pending.push_back(std::move(element));
    }
    sections->clear();
  }
}

}  // namespace

void VkdValue::take_apart() {
  std::vector<VkdSection> pending;
  detach_sections(*this, pending);
  while (!pending.empty()) {
    VkdSection section = std::move(pending.back());
    pending.pop_back();
    for (VkdEntry& entry : section) detach_sections(entry.value, pending);
  }  // each section is destroyed here, holding only entries without nested sections
}

}  // namespace vkd
