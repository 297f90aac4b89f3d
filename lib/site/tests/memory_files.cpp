/*
 * Keeps a tree of directories, files and links in memory, and answers reads, listings, stamps and
 * edits on it with errno values for failures. Paths go through resolve, which walks down from the
 * root, and the operations then act on the node and the parent directory it found. Relative paths
 * start at the root too, as there is no working directory. Edits take their times from one shared
 * clock, so a change shows in the stamps even when the size stays the same. Permissions are judged
 * by the owner's bits alone.
 */
#include "memory_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>

#include "tarnel/os_error.h"
#include "tarnel/utf8.h"

namespace tarnel::site::testing {

namespace {

enum Kind { kDirectory, kFile, kLink };

constexpr int kMostLinks = 40;  // as the system follows at most 40 links in one path

// Splits at slashes and drops empty parts and ".", so "/site//posts/./a/" gives site, posts, a. A
// ".." is kept, because what it leads to depends on the links before it and only resolve can tell.
std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  // When no slash is left, end is path.size() and start becomes one more than that, which ends the
  // loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

struct MemoryFiles::Node {
  int kind = kFile;
  mode_t permissions = 0644;
  std::string data;  // a file's bytes, a link's target
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> entries;  // a directory's, in the order made
  ino_t inode = 0;
  std::timespec modified{};
  std::timespec changed{};

  // Points into entries, so the result holds only until an entry is added or erased.
  std::shared_ptr<Node>* find(std::string_view name) {
    for (auto& [entry, node] : entries) {
      if (entry == name) return &node;
    }
    return nullptr;
  }
  // The name must be present: erasing at end() is undefined.
  void erase(std::string_view name) {
    entries.erase(std::find_if(entries.begin(), entries.end(), [name](const auto& entry) { return entry.first == name; }));
  }
};

namespace {

// Whether `directory` is `node` or holds it at some depth.
template <class Node>
bool holds_node(const Node& directory, const Node& node) {
  // Compares addresses, so a directory counts as holding itself.
  if (&directory == &node) return true;
  // Links are not followed here, as a link keeps its target as text and has no entries. The
  // recursion ends because rename refuses to put a directory below itself.
  return std::any_of(directory.entries.begin(), directory.entries.end(),
                     [&node](const auto& entry) { return holds_node(*entry.second, node); });
}

}  // namespace

bool MemoryFiles::holds(const Node& directory, const Node& node) { return holds_node(directory, node); }

// What a path resolved to: the node (null when the last component is missing), the directory holding
// it and its name there, or the error that stopped the resolution before its directory.
struct MemoryFiles::Found {
  // Also ENOENT when just the last component is missing: a parent set beside a null node, not this
  // number, tells that an entry can be made there.
  int error = 0;
  std::shared_ptr<Node> node;
  std::shared_ptr<Node> parent;
  std::string name;
};

// make uses next_inode_ and clock_, so both have to be initialized before root_.
MemoryFiles::MemoryFiles() : root_(make(kDirectory, 0755)) {}
MemoryFiles::~MemoryFiles() = default;

std::timespec MemoryFiles::tick() {
  // Whole nanoseconds from an ordinary date on: every change gets a time of its own.
  ++clock_;
  return std::timespec{1700000000 + clock_ / 1000000000, clock_ % 1000000000};
}

std::shared_ptr<MemoryFiles::Node> MemoryFiles::make(int kind, mode_t permissions) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->permissions = permissions;
  node->inode = next_inode_++;
  node->modified = node->changed = tick();
  return node;
}

void MemoryFiles::touch(Node& node) { node.modified = node.changed = tick(); }
void MemoryFiles::changed(Node& node) { node.changed = tick(); }

// Walks the components with a stack of the directories entered so far, the root at its bottom. A
// link's target is put in front of what is left to walk. With follow_last false, a link as the
// last component is returned itself, which is what removing or renaming it needs.
MemoryFiles::Found MemoryFiles::resolve(std::string_view path, bool follow_last) const {
  if (path.empty()) return Found{ENOENT, nullptr, nullptr, ""};
  std::deque<std::string> todo = components(path);
  std::vector<std::shared_ptr<Node>> stack{root_};
  int links = 0;
  if (todo.empty()) return Found{0, root_, root_, "/"};
  while (!todo.empty()) {
    const std::shared_ptr<Node> directory = stack.back();
    // A file in the middle of a path was pushed like a directory and is refused here, when the
    // next component is looked up in it.
    if (directory->kind != kDirectory) return Found{ENOTDIR, nullptr, nullptr, ""};
    if ((directory->permissions & S_IXUSR) == 0) return Found{EACCES, nullptr, nullptr, ""};
    std::string name = std::move(todo.front());
    todo.pop_front();
    const bool last = todo.empty();
    if (name == "..") {
      // The parent comes from the stack, so after a link ".." goes up from the place the link led
      // to. At the root it stays at the root.
      if (stack.size() > 1) stack.pop_back();
      if (last) return Found{0, stack.back(), stack.size() > 1 ? stack[stack.size() - 2] : root_, ".."};
      continue;
    }
    std::shared_ptr<Node>* entry = directory->find(name);
    // The parent is given only for a missing last component; a missing directory on the way leaves
    // it null, so callers create nothing.
    if (entry == nullptr) return Found{ENOENT, nullptr, last ? directory : nullptr, name};
    const std::shared_ptr<Node> node = *entry;
    if (node->kind == kLink && (!last || follow_last)) {
      // Counted over the whole path, so a link that names itself ends here at the 41st step
      // instead of looping.
      if (++links > kMostLinks) return Found{ELOOP, nullptr, nullptr, ""};
      auto target = components(node->data);
      // The link itself was not pushed, so a relative target starts from the directory holding it:
      // /site/alias to "posts/a" goes on from /site with posts, a. An absolute target resets the
      // stack to the root.
      todo.insert(todo.begin(), target.begin(), target.end());
      if (node->data.starts_with('/')) stack.assign(1, root_);
      // A target without components, such as "/" or ".", leaves nothing to walk: the result is the
      // directory now on top.
      if (todo.empty()) return Found{0, stack.back(), stack.size() > 1 ? stack[stack.size() - 2] : root_, name};
      continue;
    }
    if (last) return Found{0, node, directory, name};
    stack.push_back(node);
  }
  return Found{ENOENT, nullptr, nullptr, ""};
}

// The directory a new entry at `path` goes into, and its name; `error` when there is none.
MemoryFiles::Found MemoryFiles::resolve_parent(std::string_view path, int& error) const {
  // The last link is not followed, so a new entry or a rename concerns the link's own name, not
  // its target. A missing entry is no error here as long as its directory was found.
  Found found = resolve(path, false);
  error = found.parent == nullptr ? (found.error != 0 ? found.error : ENOENT) : 0;
  return found;
}

fs::Stamp MemoryFiles::stamp_of(const Node& node) const {
  const mode_t type = node.kind == kDirectory ? S_IFDIR : node.kind == kFile ? S_IFREG : S_IFLNK;
  // A directory's size never moves; a change to its entries shows in its times.
  const off_t size = node.kind == kDirectory ? 4096 : static_cast<off_t>(node.data.size());
  return fs::Stamp{1, node.inode, type | node.permissions, size, node.modified, node.changed};
}

bool MemoryFiles::passing_failure() {
  ++questions_;
  // With fail_in_ at 3, the third question fails and the count rests at 0, so later ones succeed.
  // Only read and entries ask; status does not use up a question.
  return fail_in_ > 0 && --fail_in_ == 0;
}

int MemoryFiles::write(std::string_view path, std::string bytes) {
  Found found = resolve(path, true);
  if (found.node != nullptr) {
    if (found.node->kind == kDirectory) return EISDIR;
    // Rewritten in place: the inode stays and the parent's times do not move, unlike for a new
    // file. Through a link whose target is missing, the code below creates the target.
    found.node->data = std::move(bytes);
    touch(*found.node);
    return 0;
  }
  if (found.parent == nullptr) return found.error;
  auto file = make(kFile, 0644);
  file->data = std::move(bytes);
  found.parent->entries.emplace_back(found.name, std::move(file));
  touch(*found.parent);
  return 0;
}

int MemoryFiles::make_directories(std::string_view path) {
  std::string so_far = path.starts_with('/') ? "/" : "";
  // Resolves each longer prefix in turn, "/site" and then "/site/posts", keeping the directories
  // that exist. Those made before a failure stay.
  for (const std::string& part : components(path)) {
    so_far += so_far.empty() || so_far.back() == '/' ? part : "/" + part;
    Found found = resolve(so_far, true);
    if (found.node != nullptr) {
      if (found.node->kind != kDirectory) return ENOTDIR;
      continue;
    }
    if (found.parent == nullptr) return found.error;
    found.parent->entries.emplace_back(found.name, make(kDirectory, 0755));
    touch(*found.parent);
  }
  return 0;
}

int MemoryFiles::remove(std::string_view path) {
  Found found = resolve(path, false);
  if (found.node == nullptr) return found.error;
  if (found.node == root_) return EBUSY;
  if (found.node->kind == kDirectory && !found.node->entries.empty()) return ENOTEMPTY;
  found.parent->erase(found.name);
  touch(*found.parent);
  return 0;
}

int MemoryFiles::remove_all(std::string_view path) {
  Found found = resolve(path, false);
  // A path already gone counts as removed.
  if (found.node == nullptr) return found.error == ENOENT ? 0 : found.error;
  if (found.node == root_) return EBUSY;
  // Dropping the one entry lets go of everything below it, since a directory owns its nodes
  // through its entries. For a link only the link goes.
  found.parent->erase(found.name);
  touch(*found.parent);
  return 0;
}

int MemoryFiles::rename(std::string_view from, std::string_view to) {
  Found source = resolve(from, false);
  if (source.node == nullptr) return source.error;
  int error = 0;
  Found target = resolve_parent(to, error);
  if (error != 0) return error;
  // Has to come before any erase: renaming an entry onto itself would otherwise drop it.
  if (source.node == target.node) return 0;
  if (source.node == root_) return EBUSY;
  // Renaming /site to /site/a/b stops here, since /site holds /site/a. Otherwise the directory
  // would be cut off from the root and own itself in a cycle.
  if (holds(*source.node, *target.parent)) return EINVAL;  // a directory cannot go below itself
  if (target.node != nullptr) {
    if (target.node->kind == kDirectory) {
      if (source.node->kind != kDirectory) return EISDIR;
      if (!target.node->entries.empty()) return ENOTEMPTY;
    } else if (source.node->kind == kDirectory) {
      return ENOTDIR;
    }
    // All refusals are behind, so a failed rename leaves both places as they were.
    target.parent->erase(target.name);
  }
  std::shared_ptr<Node> moved = source.node;
  source.parent->erase(source.name);
  touch(*source.parent);
  // The node keeps its inode and modification time but is now listed last in its directory.
  target.parent->entries.emplace_back(target.name, moved);
  touch(*target.parent);
  changed(*moved);
  return 0;
}

int MemoryFiles::symlink(std::string_view target, std::string_view path) {
  int error = 0;
  Found found = resolve_parent(path, error);
  if (error != 0) return error;
  if (found.node != nullptr) return EEXIST;
  auto link = make(kLink, 0777);
  // Stored as given and resolved at each use, so the target need not exist.
  link->data = std::string(target);
  found.parent->entries.emplace_back(found.name, std::move(link));
  touch(*found.parent);
  return 0;
}

int MemoryFiles::chmod(std::string_view path, mode_t permissions) {
  Found found = resolve(path, true);
  if (found.node == nullptr) return found.error;
  // The mask keeps type bits out, as stamp_of adds those from the kind.
  found.node->permissions = permissions & 07777;
  changed(*found.node);
  return 0;
}

int MemoryFiles::set_modified(std::string_view path, std::timespec modified) {
  Found found = resolve(path, true);
  if (found.node == nullptr) return found.error;
  found.node->modified = modified;
  // The change time still advances, so setting the modification time back cannot hide an edit from
  // the stamp.
  changed(*found.node);
  return 0;
}

Status MemoryFiles::read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) {
  // Stays empty when the file could not be opened; a directory or invalid UTF-8 fails later, with
  // the stamp already set.
  stamp.reset();
  if (passing_failure()) return fail(os_error_text(fail_error_));
  const Found found = resolve(path, true);
  if (found.node == nullptr) return fail(os_error_text(found.error));
  if ((found.node->permissions & S_IRUSR) == 0) return fail(os_error_text(EACCES));
  // Opened: the stamp is that of the file as opened, with the link's own part for a link.
  stamp = FileStamp{stamp_of(*found.node)};
  // Resolved again without following, to see whether the path itself ends in a link. In a chain of
  // links only this first one is recorded.
  if (const Found own = resolve(path, false); own.node != nullptr && own.node->kind == kLink) {
    stamp->link_inode = own.node->inode;
    stamp->link_changed_ns = static_cast<std::int64_t>(own.node->changed.tv_sec) * 1000000000 + own.node->changed.tv_nsec;
  }
  if (found.node->kind == kDirectory) return fail(os_error_text(EISDIR));
  out = found.node->data;
  if (!utf8::is_valid(out)) return fail("stream did not contain valid UTF-8");
  return {};
}

int MemoryFiles::open_error(const std::string& path) {
  const Found found = resolve(path, true);
  if (found.node == nullptr) return found.error;
  return (found.node->permissions & S_IRUSR) == 0 ? EACCES : 0;
}

int MemoryFiles::write_error(const std::string& directory) {
  const Found found = resolve(directory, true);
  if (found.node == nullptr) return found.error;
  if (found.node->kind != kDirectory) return ENOTDIR;
  // Needs both bits: 0700 gives 0, 0500 gives EACCES. The edits above do not look at the write
  // bit.
  return (found.node->permissions & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR) ? 0 : EACCES;
}

fs::SourceResult<std::vector<fs::DirectoryEntry>> MemoryFiles::entries(std::string_view path, bool follow_link) {
  const auto refused = [](int error) { return fail(fs::SourceFailure{error, os_error_text(error)}); };
  if (passing_failure()) return refused(fail_error_);
  const Found found = resolve(path, follow_link);
  if (found.node == nullptr) return refused(found.error);
  if (found.node->kind == kLink) return refused(ELOOP);  // opened without following it
  if (found.node->kind != kDirectory) return refused(ENOTDIR);
  if ((found.node->permissions & S_IRUSR) == 0) return refused(EACCES);
  std::vector<fs::DirectoryEntry> listed;
  listed.reserve(found.node->entries.size());
  // Entries come in the order they were made or moved in, not sorted, and a link is listed as a
  // link whatever it names.
  for (const auto& [name, node] : found.node->entries) {
    const fs::EntryType type = node->kind == kDirectory ? fs::EntryType::Directory
                               : node->kind == kFile    ? fs::EntryType::File
                                                        : fs::EntryType::Symlink;
    listed.push_back(fs::DirectoryEntry{name, type});
  }
  return listed;
}

fs::SourceResult<fs::Stamp> MemoryFiles::status(std::string_view path, bool follow_link) {
  const Found found = resolve(path, follow_link);
  if (found.node == nullptr) return fail(fs::SourceFailure{found.error, os_error_text(found.error)});
  return stamp_of(*found.node);
}

}  // namespace tarnel::site::testing
