#pragma once
// Lowers the limit of open descriptors for one test, to show that deep trees need no descriptor
// per level.

#include <sys/resource.h>

#include <string>

namespace tarnel::fs::testing {

class FdLimit {
 public:
  explicit FdLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~FdLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FdLimit(const FdLimit&) = delete;
  FdLimit& operator=(const FdLimit&) = delete;

 private:
  rlimit saved_{};
};

/// "d/d/…/d" with `levels` components.
inline std::string nested_names(int levels) {
  std::string path = "d";
  for (int i = 1; i < levels; ++i) path += "/d";
  return path;
}

}  // namespace tarnel::fs::testing
