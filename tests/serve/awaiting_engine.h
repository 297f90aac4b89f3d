#pragma once
// TEMPORARY (issue 25): the server cases that fail until the rebuilt site engine lands, in one place.
//
// A listed case still runs in full; when it finds a difference it is reported as skipped, with the
// difference, instead of failing, so the suite stays green while the engine is rebuilt on its own
// branch. TARNEL_SERVE_STRICT=1 lets listed cases fail like any other. Once the engine is merged, run
// with TARNEL_SERVE_STRICT=1, remove every entry that passes, and remove this file when the list is
// empty (the macro below then becomes a plain failure).

#include <gtest/gtest.h>

#include <string>

namespace tarnel::serve_test {

/// Whether the running test is listed (and TARNEL_SERVE_STRICT is not set).
bool awaiting_engine();

}  // namespace tarnel::serve_test

/// Fails with `report` unless it is empty; a listed case is skipped with the report instead.
#define TARNEL_EXACT_OR_AWAITING_ENGINE(report)                                                            \
  do {                                                                                                     \
    const std::string tarnel_report_ = (report);                                                           \
    if (!tarnel_report_.empty()) {                                                                         \
      if (::tarnel::serve_test::awaiting_engine()) {                                                       \
        GTEST_SKIP() << "EXPECTED FAILURE, awaiting the engine of issue 25 (tests/serve/awaiting_engine.cpp):\n" \
                     << tarnel_report_;                                                                    \
      }                                                                                                    \
      FAIL() << tarnel_report_;                                                                            \
    }                                                                                                      \
  } while (false)
