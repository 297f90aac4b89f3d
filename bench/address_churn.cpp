// Whether the preview's memory stays flat while pages of ever new names are made and removed: in a scratch
// project below DIR (which must not exist), CYCLES times a post of a new name is written and removed, the
// preview refreshed after each as the watcher would tell it, and the heap in use (mallinfo2) is printed
// after the first 1,000 cycles and at the end, with the growth per cycle in between.
//
//   address_churn DIR [CYCLES]        (default 20000)

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tarnel/serve/preview.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: address_churn DIR [CYCLES]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string root = argv[1];
  const long cycles = argc > 2 ? std::atol(argv[2]) : 20000;
  constexpr long kWarmUp = 1000;
  if (fs::exists(root) || cycles <= kWarmUp) {
    std::fprintf(stderr, "DIR must not exist, CYCLES must be more than %ld\n", kWarmUp);
    return 2;
  }
  const char* front = "\"title\" >~< \"T\" \"layout\" >~< \"page\" \"description\" >~< \"D\"";
  fs::create_directories(root + "/layouts");
  fs::create_directories(root + "/posts");
  std::ofstream(root + "/config.vkd") << "\"dist_dir\" >~< \"out\"";
  std::ofstream(root + "/layouts/page.layout") << "<{ page.data.title }>";
  std::ofstream(root + "/index.epellum") << front;
  tarnel::serve::Preview preview(root);
  preview.refresh(tarnel::site::ChangeSet{true, true, {}, {}});
  std::size_t warm = 0;
  for (long i = 0; i < cycles; ++i) {
    const std::string post = root + "/posts/p" + std::to_string(i) + ".epellum";
    std::ofstream(post) << front;
    preview.refresh(tarnel::site::ChangeSet{false, false, {post}, {post}});
    fs::remove(post);
    preview.refresh(tarnel::site::ChangeSet{false, false, {post}, {post}});
    if (i + 1 == kWarmUp) warm = mallinfo2().uordblks;
  }
  const std::size_t end = mallinfo2().uordblks;
  const double growth = static_cast<double>(end) - static_cast<double>(warm);
  std::printf("heap in use after %ld cycles: %zu bytes; after %ld: %zu bytes; %.1f bytes per cycle\n", kWarmUp, warm,
              cycles, end, growth / static_cast<double>(cycles - kWarmUp));
  fs::remove_all(root);
  return 0;
}
