#include "project_file.h"

#include "tarnel/text.h"
#include "tarnel/utf8.h"

namespace tarnel::site {

TarnelResult<std::string> read_project_text(std::string_view path, FileSource& files,
                                            std::optional<FileStamp>* stamp) {
  // A directory is left to the read, which reports it with the system's text.
  if (const auto status = files.status(path, true); status && !S_ISREG(status->mode) && !S_ISDIR(status->mode)) {
    return fail(TarnelError::message(fill("The path \"{}\" is not a regular file.", {utf8::to_valid(path)})));
  }
  std::string text;
  std::optional<FileStamp> read_stamp;
  auto read = files.read(std::string(path), text, read_stamp);
  if (stamp != nullptr) *stamp = read_stamp;
  if (!read) return fail(TarnelError::io(std::move(read).error()));
  return text;
}

}  // namespace tarnel::site
