// What a refresh told of one edited post costs in the engine alone: builds a preview model of PROJECT, then
// ROUNDS times appends to the middle post, refreshes naming it, and prints the medians of the refresh's
// begin (the site-wide steps and the choice of the pages to render) and of the whole refresh.
//
//   one_edit PROJECT [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tarnel/site/model.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: one_edit PROJECT [ROUNDS]\n");
    return 2;
  }
  const std::string project = argv[1];
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 30);
  using tarnel::site::ChangeSet;
  tarnel::site::SiteModel model(project, tarnel::site::SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  model.make_indexes(static_cast<std::size_t>(-1));
  const auto& pages = model.site().pages();
  const std::string touched = pages[pages.size() / 2].source;
  std::vector<double> begins, refreshes;
  for (int i = 0; i < rounds; ++i) {
    std::ofstream(touched, std::ios::app) << "x";
    const auto start = std::chrono::steady_clock::now();
    model.begin(ChangeSet{false, false, {touched}, {}});
    const auto mid = std::chrono::steady_clock::now();
    while (!model.advance(static_cast<std::size_t>(-1))) {}
    model.finish();
    const auto end = std::chrono::steady_clock::now();
    begins.push_back(std::chrono::duration<double>(mid - start).count() * 1e3);
    refreshes.push_back(std::chrono::duration<double>(end - start).count() * 1e3);
  }
  std::sort(begins.begin(), begins.end());
  std::sort(refreshes.begin(), refreshes.end());
  const auto median = [&](const std::vector<double>& times) { return times[times.size() / 2]; };
  std::printf("%zu pages: begin %.2f ms, whole refresh %.2f ms (medians of %d), %zu rendered\n", pages.size(),
              median(begins), median(refreshes), rounds, model.rendered_count());
}
