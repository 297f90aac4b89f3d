// Times the layer on a site-sized tree: writing pages into fresh directories, walking the tree,
// listing it, copying it and removing it. Usage: fs_bench [pages] (default 100000).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarnel/path.h"
#include "tarnel/fs/fs.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* step, Clock::time_point start, long count) {
  const double ms = milliseconds_since(start);
  std::printf("%-22s %9.1f ms  %10.0f per second\n", step, ms, ms > 0 ? count / (ms / 1000.0) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const long pages = argc > 1 ? std::atol(argv[1]) : 100000;
  char pattern[] = "/tmp/tarnel_fs_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  const std::string site = tarnel::join_path(root, "site");
  const std::string page_text(2048, 'p');

  // Like a build: one output directory per page, 100 pages per section.
  auto start = Clock::now();
  for (long i = 0; i < pages; ++i) {
    const std::string dir = site + "/section" + std::to_string(i / 100) + "/page" + std::to_string(i);
    if (!tarnel::fs::create_directory_all(dir).ok()) return 1;
    if (!tarnel::fs::write_file(tarnel::join_path(dir, "index.html"), page_text).ok()) return 1;
  }
  report("create + write pages", start, pages);

  start = Clock::now();
  long entries = 0;
  tarnel::fs::Walker walker = tarnel::fs::walk(site);
  while (auto item = walker.next()) {
    if (!item->ok()) return 1;
    ++entries;
  }
  report("walk", start, entries);

  start = Clock::now();
  const auto listing = tarnel::fs::list_tree(site, 0);
  if (!listing.ok()) return 1;
  report("list_tree", start, static_cast<long>(listing->files.size() + listing->directories.size()));

  const std::string copies = tarnel::join_path(root, "copies");
  if (!tarnel::fs::create_directory_all(copies).ok()) return 1;
  start = Clock::now();
  const auto copied = tarnel::fs::copy_directory(site, copies);
  if (!copied.ok()) return 1;
  report("copy_directory", start, pages);

  start = Clock::now();
  if (!tarnel::fs::remove_tree(root).ok()) return 1;
  report("remove_tree", start, 2 * entries);
  return 0;
}
