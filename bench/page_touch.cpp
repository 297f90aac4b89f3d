// What the machine charges for memory a process touches for the first time: maps N MiB of anonymous memory,
// writes one byte per 4 KiB page, and prints the time per page. Run at two sizes to see whether the cost per
// page grows with the amount (on a virtual machine whose host backs guest memory lazily, it does).
//
//   page_touch MIB

#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_touch MIB\n");
    return 2;
  }
  const std::size_t bytes = std::strtoull(argv[1], nullptr, 10) << 20;
  const auto start = std::chrono::steady_clock::now();
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 1;
  auto* memory = static_cast<volatile char*>(mapped);
  for (std::size_t at = 0; at < bytes; at += 4096) memory[at] = 1;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s MiB: %.3f s, %.2f us per 4 KiB page\n", argv[1], took.count(), took.count() * 1e6 / double(bytes / 4096));
  return 0;
}
