// Sections nest without limit: a million levels must parse, decode and be destroyed without
// exhausting the call stack. Each test parses one such text; they are slow under sanitizers.

#include <gtest/gtest.h>

#include "parser.h"
#include "token_stream.h"
#include "vkd/vkd.h"

namespace vkd {
namespace {

constexpr std::size_t kDepth = 1'000'000;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Follows the chain of one-entry sections (or first array elements) down; returns its length.
std::size_t depth_of(const VkdEntry& top, const VkdEntry** innermost) {
  std::size_t depth = 0;
  const VkdEntry* entry = &top;
  while (true) {
    const VkdSection* inner = nullptr;
    if (const auto* section = entry->value.get_if<VkdEntryKind::Section>()) inner = section;
    if (const auto* array = entry->value.get_if<VkdEntryKind::SectionArray>())
      inner = &array->at(0);
    if (inner == nullptr || inner->size() != 1) break;
    entry = &inner->front();
    ++depth;
  }
  *innermost = entry;
  return depth;
}

// Through the lexing stream, as read_vkd reads: a million levels of tokens are never held at once.
VkdDocument parse(const std::string& text) {
  auto stream = make_lexing_stream(text);
  EXPECT_TRUE(stream) << stream.error();
  if (!stream) return {};
  auto document = parse_document(*stream);
  EXPECT_TRUE(stream->finish_lexing());
  EXPECT_TRUE(document) << document.error();
  return document ? std::move(*document) : VkdDocument();
}

TEST(DeepNesting, AMillionClosedSectionsParseAndAreSkippedToTheBottom) {
  // The innermost value is an empty section, which skipping must reach to fail on.
  VkdDocument document = parse(repeat("\"s\" >~< | ", kDepth) + "\"e\" >~< | | " +
                               repeat("| ", kDepth) + "\"after\" >~< 2");
  ASSERT_EQ(document.size(), 2u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "e");
  EXPECT_EQ(document[1].key, "after");

  auto reader = open_map(std::move(document));
  ASSERT_TRUE(reader);
  const VkdFieldSpec fields[] = {{"after", VkdShape::String, false}};
  EXPECT_EQ(read_record(*reader, fields).error(), "AST cannot be empty.");
}

TEST(DeepNesting, TheEndOfTheTextClosesAMillionSections) {
  const VkdDocument document = parse(repeat("\"s\" >~< | ", kDepth) + "\"x\" >~< 1");
  ASSERT_EQ(document.size(), 1u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "x");
  EXPECT_EQ(innermost->kind(), VkdEntryKind::Int);
}

TEST(DeepNesting, AMillionNestedSectionArraysParse) {
  const VkdDocument document =
      parse(repeat("\"l\" >~< [ | ", kDepth) + "\"x\" >~< 1 " + repeat("| ] ", kDepth));
  ASSERT_EQ(document.size(), 1u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "x");
}

TEST(DeepNesting, AFailureAMillionLevelsDownDropsTheOpenSections) {
  EXPECT_EQ(read_vkd(repeat("\"s\" >~< | ", kDepth) + "\"x\" >~< ,").error(),
            "Unexpected value token.");
}

}  // namespace
}  // namespace vkd
