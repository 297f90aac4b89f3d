#include "tarnel/watch/changes.h"

namespace tarnel::watch {

void ChangeCollector::add(const std::string& path, Event event, bool directory) {
  ++count_;
  if (event == Event::Overflowed) {
    everything_ = true;
    return;
  }
  // The file's earlier read is not to be trusted, whatever its stamp says now.
  bool& entry = files_[path];
  switch (event) {
    case Event::Overflowed:
    case Event::Written: return;
    // A directory that comes or goes, or that may have become unreadable, takes everything below it
    // along. A file that does (a save through a temporary file renamed over the old one, say) changes
    // the walks only if its directory lists differently now, which the model finds out from that
    // directory alone; its own read is redone in any case.
    case Event::Status:
    case Event::Created:
    case Event::Removed:
      if (directory) structure_ = true;
      entry = true;
      return;
  }
}

site::ChangeSet ChangeCollector::take() {
  site::ChangeSet changes;
  changes.everything = everything_;
  changes.structure = structure_;
  changes.files.reserve(files_.size());
  for (auto& [path, entry] : files_) {
    if (entry) changes.entries.push_back(path);
    changes.files.push_back(path);
  }
  *this = ChangeCollector();
  return changes;
}

}  // namespace tarnel::watch
