#pragma once
// Turning file-system events into the change set a site model refresh takes. Bursts of events (an
// editor's save through a temporary file and a rename, a checkout) pile up into one set.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "tarnel/site/model.h"

namespace tarnel::watch {

/// What one event says happened to a path.
enum class Event : std::uint8_t {
  Written,     // the bytes changed
  Status,      // permissions, times or links changed
  Created,     // an entry appeared (also the target of a rename)
  Removed,     // an entry went (also the source of a rename)
  Overflowed,  // events were lost: nothing is known
};

class ChangeCollector {
 public:
  /// `directory` tells an event about a directory entry from one about a file.
  void add(const std::string& path, Event event, bool directory = false);
  bool empty() const { return !everything_ && !structure_ && files_.empty(); }
  /// The number of events since the last take.
  std::size_t count() const { return count_; }
  /// The changes gathered since the last take, and a fresh start.
  site::ChangeSet take();

 private:
  bool everything_ = false;
  bool structure_ = false;
  std::unordered_map<std::string, bool> files_;  // path → whether its entry came or went
  std::size_t count_ = 0;
};

}  // namespace tarnel::watch
