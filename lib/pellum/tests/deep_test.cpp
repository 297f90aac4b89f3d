// Bodies whose spans nest a million levels deep: every stage must keep the depth off the call stack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellum/pellum.h"

namespace pellum {
namespace {

constexpr std::size_t kMarkers = 1'000'000;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct DeepCase {
  const char* pair;  // two markers that open spans inside each other
  const char* open_html;
  const char* close_html;
};

const DeepCase kDeepCases[] = {
    {"_*", "<strong><i>", "</i></strong>"},
    {"~_", "<li><strong>", "</strong></li>"},
};

std::string expected_html(const DeepCase& c, const char* outer_open, const char* outer_close) {
  const std::size_t pairs = kMarkers / 2;
  return outer_open + repeat(c.open_html, pairs) + repeat(c.close_html, pairs) + outer_close;
}

TEST(PellumDeepNesting, RendersAMillionAlternatingMarkersAtOnce) {
  for (const DeepCase& c : kDeepCases) {
    const bool list = c.pair[0] == '~';
    auto html = pellum_to_html(repeat(c.pair, kMarkers / 2));
    ASSERT_TRUE(html) << html.error();
    EXPECT_TRUE(*html == expected_html(c, list ? "<ul>" : "<p>", list ? "</ul>" : "</p>")) << c.pair;
  }
}

TEST(PellumDeepNesting, FailsWithoutCrashingWhileAMillionSpansAreOpen) {
  // Every span but the outermost closes; a line break then fails inside the outermost one.
  const std::size_t pairs = kMarkers / 2;
  const std::string body = repeat("_*", pairs) + repeat("*_", pairs - 1) + "*\n";
  EXPECT_EQ(pellum_to_html(body).error(), "Expected an inline element.");
}

}  // namespace
}  // namespace pellum
