#pragma once
// Running the program on hostile projects: each test writes one case of projects.h into a scratch
// directory as "site", runs one command on it and looks at the outcome.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "e2e/harness.h"
#include "projects.h"

namespace tarnel::hostile {

/// Everything runs many times slower under the sanitizers, so the cases run smaller there.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

/// The size a case runs at in this build.
inline std::size_t size_in_tests(const Case& c) { return kSanitized ? c.sanitizer_size : c.test_size; }

class Hostile : public testing::Test {
 protected:
  /// Writes the case at `size` as "site" and runs its command on it.
  e2e::RunResult run_case(const Case& c, std::size_t size) const;
  e2e::RunResult run_case(std::string_view name) const {
    const Case& c = find_case(name);
    return run_case(c, size_in_tests(c));
  }

  /// The whole content of a file below the scratch directory ("" when it cannot be read).
  std::string contents(std::string_view relative) const;

  e2e::Scratch scratch_;
};

/// The success text of the case's command on "site".
std::string success_text(const Case& c, std::size_t pages = 1);

/// Compares two long texts without printing them: on a difference, the sizes and the first place
/// where they differ, with a little of both around it.
testing::AssertionResult same_text(std::string_view actual, std::string_view expected);

}  // namespace tarnel::hostile
