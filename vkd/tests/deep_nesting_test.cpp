// Sections nest without limit: a million levels must parse, decode and be destroyed without
// exhausting the call stack.

#include <gtest/gtest.h>

#include "lexer.h"
#include "parser.h"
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

// `"s" >~< |` kDepth times, a value at the bottom, then the closing bars (or none: the end of
// the text closes every open section).
std::string nested_sections(bool closed, std::string_view innermost = "\"x\" >~< 1 ") {
  return repeat("\"s\" >~< | ", kDepth) + std::string(innermost) + (closed ? repeat("| ", kDepth) : "") +
         (closed ? "\"after\" >~< 2" : "");
}

// Follows the chain of single sections down and returns how deep it goes.
std::size_t depth_of(const VkdEntry& top, const VkdEntry** innermost) {
  std::size_t depth = 0;
  const VkdEntry* entry = &top;
  while (entry->kind() == VkdEntryKind::Section || entry->kind() == VkdEntryKind::SectionArray) {
    const VkdSection& inner = entry->kind() == VkdEntryKind::Section
                                  ? entry->value.as<VkdEntryKind::Section>()
                                  : entry->value.as<VkdEntryKind::SectionArray>().at(0);
    if (inner.size() != 1) break;
    entry = &inner.front();
    ++depth;
  }
  *innermost = entry;
  return depth;
}

VkdDocument parse(const std::string& text) {
  auto tokens = lex(text);
  EXPECT_TRUE(tokens) << tokens.error();
  auto stream = make_token_stream(std::move(*tokens));
  auto document = parse_document(*stream);
  EXPECT_TRUE(document) << document.error();
  return document ? std::move(*document) : VkdDocument();
}

TEST(DeepNesting, AMillionClosedSectionsParse) {
  const VkdDocument document = parse(nested_sections(true));
  ASSERT_EQ(document.size(), 2u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "x");
  EXPECT_EQ(innermost->kind(), VkdEntryKind::Int);
  EXPECT_EQ(document[1].key, "after");
}

TEST(DeepNesting, TheEndOfTheTextClosesAMillionSections) {
  const VkdDocument document = parse(nested_sections(false));
  ASSERT_EQ(document.size(), 1u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "x");
}

TEST(DeepNesting, AMillionNestedSectionArraysParse) {
  const std::string text = repeat("\"l\" >~< [ | ", kDepth) + "\"x\" >~< 1 " + repeat("| ] ", kDepth);
  const VkdDocument document = parse(text);
  ASSERT_EQ(document.size(), 1u);
  const VkdEntry* innermost = nullptr;
  EXPECT_EQ(depth_of(document[0], &innermost), kDepth);
  EXPECT_EQ(innermost->key, "x");
}

TEST(DeepNesting, DecodingSkipsOrRejectsDeepValuesWithoutRecursing) {
  const std::string deep = nested_sections(true);
  const VkdFieldSpec fields[] = {{"s", VkdShape::StringMap, false}, {"after", VkdShape::String, false}};
  // Read as a map, the first nested section is not a string.
  EXPECT_EQ(read_vkd_record(deep, fields).error(), "invalid type: map, expected a string");
  // Under a key that names no field, the whole tree is skipped.
  const VkdFieldSpec other[] = {{"x", VkdShape::String, true}};
  EXPECT_EQ(read_vkd_record(deep, other).error(), "missing field `x`");
  // An empty section at the bottom is found by the skip.
  const std::string empty_bottom = repeat("\"s\" >~< | ", kDepth) + repeat("| ", kDepth);
  EXPECT_EQ(read_vkd_record(empty_bottom, other).error(), "AST cannot be empty.");
}

TEST(DeepNesting, AFailureDeepInsideDropsTheOpenSections) {
  const std::string text = repeat("\"s\" >~< | ", kDepth) + "\"x\" >~< ,";
  EXPECT_EQ(read_vkd(text).error(), "Unexpected value token.");
}

}  // namespace
}  // namespace vkd
