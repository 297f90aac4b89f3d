#pragma once
// `tarnel-serve --new DIR`: a new project directory, copied from the starter site installed with the
// program.

#include <string>

#include "tarnel/result.h"

namespace tarnel::serve {

/// Where the starter site is installed, found from the running program: PREFIX/share/tarnel/starter
/// for PREFIX/bin/tarnel-serve.
std::string installed_starter();

/// Makes `directory` and copies the folders and regular files of `starter` into it. Fails with a
/// one-line reason, and writes nothing, when `directory` exists (as anything) or its parent does not;
/// writes nothing outside it in any case: every file is made, never opened over, inside the directory
/// it has just made.
Status copy_starter(const std::string& starter, const std::string& directory);

}  // namespace tarnel::serve
