#include "tarnel/serve/changes.h"

namespace tarnel::serve {

void ChangeCollector::add(const std::string& path, Event event) {
  ++count_;
  switch (event) {
    case Event::Overflowed: everything_ = true; return;
    case Event::Written: break;
    // A status change can make a file or directory unreadable, which the walks and copies see.
    case Event::Status:
    case Event::Created:
    case Event::Removed: structure_ = true; break;
  }
  // The file's earlier read is not to be trusted, whatever its stamp says now.
  files_.insert(path);
}

site::ChangeSet ChangeCollector::take() {
  site::ChangeSet changes;
  changes.everything = everything_;
  changes.structure = structure_;
  changes.files.assign(files_.begin(), files_.end());
  *this = ChangeCollector();
  return changes;
}

}  // namespace tarnel::serve
