#include <gtest/gtest.h>

#include <string>

#include "tarnel/lsp/text.h"

namespace tarnel::lsp {
namespace {

// "é" is 2 bytes and one UTF-16 unit; "😀" 4 bytes and two UTF-16 units (a surrogate pair).
constexpr std::string_view kText = "aé😀b\r\nsecond\rthird\n";

TEST(Positions, ConvertBetweenBytesAndBothEncodings) {
  struct Case {
    std::size_t offset;
    Position utf16;
    Position utf8;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}},    {1, {0, 1}, {0, 1}},    {3, {0, 2}, {0, 3}},  {7, {0, 4}, {0, 7}},
      {8, {0, 5}, {0, 8}},    {10, {1, 0}, {1, 0}},   {16, {1, 6}, {1, 6}}, {17, {2, 0}, {2, 0}},
      {23, {3, 0}, {3, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(position_at(kText, c.offset, Encoding::Utf16), c.utf16) << c.offset;
    EXPECT_EQ(position_at(kText, c.offset, Encoding::Utf8), c.utf8) << c.offset;
    EXPECT_EQ(offset_at(kText, c.utf16, Encoding::Utf16), c.offset) << c.offset;
    EXPECT_EQ(offset_at(kText, c.utf8, Encoding::Utf8), c.offset) << c.offset;
  }
}

TEST(Positions, ClampWhatLiesBetweenOrBeyond) {
  struct Case {
    Position position;
    Encoding encoding;
    std::size_t offset;
  };
  const Case cases[] = {
      {{0, 3}, Encoding::Utf16, 3},   // between the halves of the surrogate pair: before the emoji
      {{0, 2}, Encoding::Utf8, 1},    // inside "é": before it
      {{0, 99}, Encoding::Utf16, 8},  // past the end of the line: its end, before CR LF
      {{9, 0}, Encoding::Utf16, kText.size()},
  };
  for (const Case& c : cases) EXPECT_EQ(offset_at(kText, c.position, c.encoding), c.offset) << c.position.character;
  EXPECT_EQ(position_at(kText, 9, Encoding::Utf16), (Position{0, 5}));  // between CR and LF: the line's end
  EXPECT_EQ(position_at(kText, 5, Encoding::Utf16), (Position{0, 2}));  // inside the emoji: its start
  EXPECT_EQ(code_units("\xff" "a", Encoding::Utf16), 2u);                // an invalid byte is one unit
}

TEST(Edits, ApplyInPiecesAsAnEditorSendsThem) {
  struct Step {
    Range range;
    std::string_view text;
    std::string_view after;
  };
  // One document edited as a client would: typing after an emoji, deleting across a line break,
  // replacing a whole range, inserting at the end.
  std::string utf16_text = "😀 é\nline two\n";
  const Step utf16_steps[] = {
      {{{0, 2}, {0, 2}}, "!", "😀! é\nline two\n"},
      {{{0, 5}, {1, 4}}, "", "😀! é two\n"},
      {{{0, 0}, {0, 2}}, "(^-^)", "(^-^)! é two\n"},
      {{{1, 0}, {1, 0}}, "end", "(^-^)! é two\nend"},
  };
  for (const Step& step : utf16_steps) {
    apply_change(utf16_text, step.range, step.text, Encoding::Utf16);
    EXPECT_EQ(utf16_text, step.after);
  }
  std::string utf8_text = "😀 é\n";
  apply_change(utf8_text, {{0, 5}, {0, 7}}, "e", Encoding::Utf8);
  EXPECT_EQ(utf8_text, "😀 e\n");
}

}  // namespace
}  // namespace tarnel::lsp
