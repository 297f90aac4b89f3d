// Writes hostile projects for the benchmark script.
//
//   hostile_project list                   one line per case: name, command, full size, description
//   hostile_project write NAME SIZE DIR    writes the case NAME at SIZE into DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "projects.h"

namespace {

int usage() {
  std::fputs("usage: hostile_project list | hostile_project write NAME SIZE DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnel::hostile;
  if (argc == 2 && std::string_view(argv[1]) == "list") {
    for (const Case& c : cases()) {
      std::printf("%.*s\t%.*s\t%zu\t%.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                  static_cast<int>(c.command.size()), c.command.data(), c.full_size, static_cast<int>(c.what.size()),
                  c.what.data());
    }
    return 0;
  }
  if (argc != 5 || std::string_view(argv[1]) != "write") return usage();
  const Case& c = find_case(argv[2]);
  const std::string failed = write_project(argv[4], c.make(std::strtoull(argv[3], nullptr, 10)));
  if (failed.empty()) return 0;
  std::fprintf(stderr, "hostile_project: %s\n", failed.c_str());
  return 1;
}
