/*
 * Makes a new project directory as a copy of the starter site. installed_starter works out the
 * starter's path from where the running program lies; copy_starter opens that folder, makes the
 * target and hands both descriptors to copy_folder, which calls itself for each subfolder. The
 * first failure ends the copy and comes back with the path it concerns; what was copied by then
 * stays on disk.
 */
#include "tarnel/serve/new_project.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "tarnel/descriptor.h"
#include "tarnel/os_error.h"

#ifndef TARNEL_STARTER_FROM_BINDIR
// Relative to the directory of the program, not to the working directory; a build may define
// another value.
#define TARNEL_STARTER_FROM_BINDIR "../share/tarnel/starter"
#endif

namespace tarnel::serve {
namespace {

struct DirCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Copies what the folder `from` holds into the folder `to`, both open. Entries are made with O_EXCL and
// without following links, relative to `to`: nothing is opened through a path that could lead out.
Status copy_folder(int from, int to, const std::string& shown) {
  // closedir also closes the descriptor that fdopendir was given. The listing therefore gets a
  // duplicate, and `from` stays open for the calls below and for its owner.
  const int listing = ::dup(from);
  if (listing < 0) return fail(os_error_text(errno));
  const std::unique_ptr<DIR, DirCloser> directory(::fdopendir(listing));
  // A failed fdopendir has not taken the descriptor over, so it is closed by hand.
  if (!directory) {
    ::close(listing);
    return fail(os_error_text(errno));
  }
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string name = entry->d_name;
    // Following "." or ".." would lead the copy back into this folder or up into its parent.
    if (name == "." || name == "..") continue;
    const std::string path = shown + "/" + name;
    struct stat status {};
    // The status is that of a link itself, not of what it points to, so a link matches neither
    // branch below.
    if (::fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return fail(path + ": " + os_error_text(errno));
    if (S_ISDIR(status.st_mode)) {
      if (::mkdirat(to, name.c_str(), 0777) != 0) return fail(path + ": " + os_error_text(errno));
      const FileDescriptor source(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      const FileDescriptor target(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!source.valid() || !target.valid()) return fail(path + ": " + os_error_text(errno));
      if (auto copied = copy_folder(source.get(), target.get(), path); !copied) return copied;
    } else if (S_ISREG(status.st_mode)) {
      const FileDescriptor source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!source.valid()) return fail(path + ": " + os_error_text(errno));
      // The mode keeps only the permission bits, less what the umask removes: 0755 becomes 0755
      // under umask 022, and a set-user-ID bit is dropped.
      const FileDescriptor target(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                           status.st_mode & 0777));
      if (!target.valid()) return fail(path + ": " + os_error_text(errno));
      char buffer[64 * 1024];
      for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(path + ": " + os_error_text(errno));
        if (got == 0) break;
        // A read may fill only part of the buffer, so just the `got` bytes are written.
        if (auto written = write_whole(target.get(), std::string_view(buffer, static_cast<std::size_t>(got))); !written) {
          return fail(path + ": " + write_failure_text(written.error()));
        }
      }
    }
    // Anything else (a link, a device) is no part of a starter: left out.
  }
  return {};
}

}  // namespace

std::string installed_starter() {
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return TARNEL_STARTER_FROM_BINDIR;
  std::string bin(program, static_cast<std::size_t>(length));
  // Keeps the last slash: "/usr/bin/tarnel-serve" becomes "/usr/bin/", to which the relative path
  // is joined.
  bin.erase(bin.rfind('/') + 1);
  const std::string installed = bin + TARNEL_STARTER_FROM_BINDIR;
  // A build tree keeps its copy of the starter beside the programs (the target `programs` makes it), so
  // that `build/tarnel-serve --new DIR` works before anything is installed.
  const std::string in_build_tree = bin + "share/tarnel/starter";
  struct stat status {};
  // The installed starter wins when both exist. When neither does, its path is returned all the
  // same, and copy_starter fails with it in the message.
  if (::stat(installed.c_str(), &status) != 0 && ::stat(in_build_tree.c_str(), &status) == 0) return in_build_tree;
  return installed;
}

Status copy_starter(const std::string& starter, const std::string& directory) {
  // Opened before the target is made, so that a missing starter leaves no empty project directory
  // behind.
  const FileDescriptor from(::open(starter.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from.valid()) return fail("the starter site is not installed (looked for \"" + starter + "\")");
  if (::mkdir(directory.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail("\"" + directory + "\" already exists; --new makes a new project directory");
    if (errno == ENOENT) return fail("cannot make \"" + directory + "\": its parent directory does not exist");
    return fail("cannot make \"" + directory + "\": " + os_error_text(errno));
  }
  const FileDescriptor to(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to.valid()) return fail("cannot open \"" + directory + "\": " + os_error_text(errno));
  if (auto copied = copy_folder(from.get(), to.get(), directory); !copied) {
    return fail("cannot copy the starter site into \"" + directory + "\": " + copied.error());
  }
  return {};
}

}  // namespace tarnel::serve
