#include "project_file.h"

#include "tarnel/file.h"
#include "tarnel/text.h"
#include "tarnel/utf8.h"
#include "tarnel/fs/checks.h"

namespace tarnel::site {

TarnelResult<std::string> read_project_text(std::string_view path) {
  // A directory is left to the read, which reports it with the system's text.
  if (fs::path_exists(path) && !fs::is_file(path) && !fs::is_directory(path)) {
    return fail(TarnelError::message(fill("The path \"{}\" is not a regular file.", {utf8::to_valid(path)})));
  }
  auto text = read_text_file(path);
  if (!text) return fail(TarnelError::io(std::move(text).error()));
  return std::move(*text);
}

}  // namespace tarnel::site
