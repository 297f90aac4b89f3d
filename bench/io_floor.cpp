// The I/O floor: the least work any generator must do to produce a given output tree. It reads every file
// of the tree into memory, then recreates the tree elsewhere with one mkdir per directory and one
// open/write/close per file. Its whole-process time is the yardstick for `tarnel build`.
//
//   io_floor SOURCE_TREE DESTINATION

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string relative;  // path below the tree's root
  bool is_directory;
  std::string bytes;
};

bool read_whole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0) out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

void collect(const std::string& root, std::vector<Entry>& entries) {
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    entries.push_back({relative, true, {}});
    DIR* dir = ::opendir((root + relative).c_str());
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = relative + "/" + name;
      if (e->d_type == DT_DIR) {
        pending.push_back(child);
      } else {
        Entry file{child, false, {}};
        read_whole(root + child, file.bytes);
        entries.push_back(std::move(file));
      }
    }
    ::closedir(dir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: io_floor SOURCE_TREE DESTINATION\n");
    return 2;
  }
  std::vector<Entry> entries;
  collect(argv[1], entries);
  const std::string destination = argv[2];
  for (const Entry& entry : entries) {
    const std::string path = destination + entry.relative;
    if (entry.is_directory) {
      ::mkdir(path.c_str(), 0777);
      continue;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    std::size_t done = 0;
    while (done < entry.bytes.size()) {
      const ssize_t put = ::write(fd, entry.bytes.data() + done, entry.bytes.size() - done);
      if (put <= 0) return 1;
      done += static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
  return 0;
}
