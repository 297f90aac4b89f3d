#pragma once
// A build failure together with where it came from. The error is exactly what `tarnel` prints; the file
// and place are extra knowledge for the preview server and editors, never part of that text.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "tarnel/error.h"

namespace tarnel::site {

/// A line and column in a file, both counted from 1 (the column in bytes).
struct SourcePlace {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const SourcePlace&, const SourcePlace&) = default;
};

struct BuildFailure {
  TarnelError error;
  /// The file (or directory) being read, compiled or written when it failed, as the build names it:
  /// the project path joined with the path inside. Empty when no file is to blame.
  std::string file;
  /// Where in `file`, when the language of the file tells.
  std::optional<SourcePlace> place;
  /// The cause was a passing one although the text does not tell (the copy names some system failures
  /// by a fixed text).
  bool passing = false;

  /// What `tarnel` prints for this failure.
  std::string display() const { return error.display(); }
};

/// Whether the failure has a passing cause that says nothing about the project: the system was out of file
/// descriptors (EMFILE, ENFILE), of memory (ENOMEM) or asked to try again (EAGAIN). Trying again later can
/// succeed with no file changed.
bool is_transient(const BuildFailure& failure);
/// Whether a system error number is one of those passing causes.
bool is_passing_error(int error_number);

template <class T>
using BuildResult = Result<T, BuildFailure>;

inline Failure<BuildFailure> fail_at(std::string file, TarnelError error,
                                     std::optional<SourcePlace> place = std::nullopt) {
  return {BuildFailure{std::move(error), std::move(file), place}};
}

}  // namespace tarnel::site
