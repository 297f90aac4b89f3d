// The I/O floor: the least work any generator must do to turn a project into its output tree. It holds a
// reference output tree (built earlier) in memory, then, timed: reads every file of the project outside the
// output directory (each into the same buffer, as nothing needs them afterwards), and writes the reference
// tree at the output path with one mkdir per directory and one
// open/write/close per file. It prints the timed part's wall, user and system seconds; holding the
// reference is not counted.
//
//   io_floor PROJECT REFERENCE_TREE OUTPUT

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double cpu_seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Entry {
  std::string relative;  // path below the tree's root, "" for the root itself
  bool is_directory;
  std::string bytes;
};

// Reads a whole file into `out`, sized by its status plus one byte, so the first read already meets the
// end and the string holds no slack (a million held files would otherwise double the floor's memory).
bool read_whole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  out.resize(::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() * 2);
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

// Every directory and file below `root`, parents before children; `skip` (a full path) is left out. With
// `keep` false the files are read into one buffer and only their names are kept.
void collect(const std::string& root, const std::string& skip, bool keep, std::vector<Entry>& entries) {
  std::string scratch;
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
      if (root + child == skip) continue;
      if (e->d_type == DT_DIR) {
        pending.push_back(child);
      } else {
        Entry file{child, false, {}};
        read_whole(root + child, keep ? file.bytes : scratch);
        entries.push_back(std::move(file));
      }
    }
    ::closedir(dir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor PROJECT REFERENCE_TREE OUTPUT\n");
    return 2;
  }
  const std::string project = argv[1];
  const std::string output = argv[3];
  std::vector<Entry> tree;
  collect(argv[2], "", true, tree);

  rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  std::vector<Entry> sources;
  collect(project, output, false, sources);
  for (const Entry& entry : tree) {
    const std::string path = output + entry.relative;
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
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  std::printf("%.6f %.6f %.6f\n", took.count(), cpu_seconds(after.ru_utime) - cpu_seconds(before.ru_utime),
              cpu_seconds(after.ru_stime) - cpu_seconds(before.ru_stime));
  return 0;
}
