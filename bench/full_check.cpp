// What a refresh that knows nothing of what changed costs (ChangeSet::everything: after a lost queue of
// notices, a watch that could not be added, a failed refresh, or in polling mode): every input's stamp is
// checked and every directory listed again, and nothing is read or rendered where no stamp changed. Builds
// a preview model of PROJECT, then times ROUNDS such refreshes with nothing changed and prints the median,
// and one after touching one post (its size changed), with what it rendered.
//
//   full_check PROJECT [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tarnel/site/model.h"

namespace {

double seconds_of(tarnel::site::SiteModel& model, const tarnel::site::ChangeSet& changes) {
  const auto start = std::chrono::steady_clock::now();
  model.refresh(changes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: full_check PROJECT [ROUNDS]\n");
    return 2;
  }
  const std::string project = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  using tarnel::site::ChangeSet;
  tarnel::site::SiteModel model(project, tarnel::site::SiteModel::Mode::Preview);
  const double first = seconds_of(model, ChangeSet{true, true, {}, {}});
  if (model.failure()) {
    std::fprintf(stderr, "the project fails: %s\n", model.failure()->display().c_str());
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) times.push_back(seconds_of(model, ChangeSet{true, false, {}, {}}));
  std::sort(times.begin(), times.end());
  const auto& pages = model.site().pages();
  std::printf("%zu pages: first refresh %.1f ms; a check of every stamp, nothing changed: median %.1f ms "
              "(min %.1f, max %.1f), %zu rendered\n",
              pages.size(), first * 1e3, times[times.size() / 2] * 1e3, times.front() * 1e3, times.back() * 1e3,
              model.rendered_count());
  const std::string touched = pages[pages.size() / 2].source;
  std::ofstream(touched, std::ios::app) << "\n";
  const double one = seconds_of(model, ChangeSet{true, false, {}, {}});
  std::printf("  one post appended to, unannounced: %.1f ms, %zu rendered\n", one * 1e3, model.rendered_count());
  return 0;
}
