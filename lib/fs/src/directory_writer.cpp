#include <fcntl.h>

#include "system.h"
#include "tarnel/path.h"
#include "tarnel/fs/directory_system.h"
#include "tarnel/fs/output.h"
#include "write_file.h"

namespace tarnel::fs {

Status DirectoryWriter::create_directory(std::string_view path) {
  directory_.assign(path);
  return detail::create_directory_all(path, detail::real_directory_system(), &made_new_);
}

Status DirectoryWriter::write_file(std::string_view directory, std::string_view name, std::string_view bytes) {
  const std::string path = join_path(directory, name);
  if (made_new_ && directory == directory_) {
    // A directory made just now held nothing, so the file is new: there is no old text to cut and no
    // status to ask for. O_EXCL makes sure of it; should the file be there after all, write_file below
    // writes over it, and any other failure is reported as write_file meets it.
    if (auto file = detail::open_path(path, O_WRONLY | O_CREAT | O_EXCL, 0666); file) {
      return detail::write_all(file->get(), bytes);
    }
  }
  return fs::write_file(path, bytes);
}

}  // namespace tarnel::fs
