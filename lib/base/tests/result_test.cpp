/*
 * Covers Result and Status: holding a value or an error, moving a value out and handing a failure
 * on.
 */
#include "tarnel/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnel {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail("not a digit");
  return c - '0';
}

TEST(Result, HoldsValueOrError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "not a digit");
}

TEST(Result, DistinguishesValueAndErrorOfTheSameType) {
  // Both sides hold a string here, so only fail() tells the error from the value.
  Result<std::string> value = std::string("text");
  Result<std::string> error = fail("text");
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
}

TEST(Result, PassesAFailureOnAndMovesOnlyValues) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  ASSERT_TRUE(owned.ok());
  // unique_ptr can't be copied, so this compiles only if value() moves.
  auto moved = std::move(owned).value();
  EXPECT_EQ(*moved, 3);

  Result<int> inner = fail("inner");
  // The error crosses from Result<int> to Status with its text intact.
  Status outer = inner.take_failure();
  ASSERT_FALSE(outer.ok());
  EXPECT_EQ(outer.error(), "inner");
  EXPECT_TRUE(Status().ok());
}

}  // namespace
}  // namespace tarnel
