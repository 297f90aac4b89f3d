/*
 * Checks what a running server answers against a build made from a fresh copy of the same project.
 * build_copy copies the project into a temporary folder, keeping the order in which its folders
 * list their entries, runs the build there and keeps the result in memory. compare_with_build then
 * asks the server for its sync reply and requests the addresses that addresses_of derives from
 * each output file. When the build failed, it checks the error answers instead. Mismatches are
 * gathered as messages, so an empty list means agreement. The caller's set of served addresses
 * carries over between calls, so that pages which have since vanished can be checked too.
 */
#include "serve/served_site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serve/json_reply.h"

namespace tarnel::serve_test {
namespace fs = std::filesystem;
namespace {

// Names come in the order readdir gives them and must stay unsorted, because copy_folder compares
// that very order. A folder that cannot be opened gives an empty list.
std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* handle = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(handle)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(handle);
  }
  return names;
}

/// Creates one entry of a folder (a folder's contents come later); false with `problem` set on failure.
bool create_entry(const std::string& from, const std::string& to, std::string& problem) {
  // lstat rather than stat, so that a symbolic link is seen as a link and recreated with its
  // stored target instead of being followed.
  struct stat info{};
  if (lstat(from.c_str(), &info) != 0) {
    problem = "cannot look at " + from + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    fs::create_symlink(fs::read_symlink(from, error), to, error);
    if (error) problem = "cannot copy the link " + from + ": " + error.message();
    return !error;
  }
  if (S_ISDIR(info.st_mode)) {
    if (mkdir(to.c_str(), info.st_mode & 07777) != 0) problem = "cannot create " + to + ": " + std::strerror(errno);
    // Relies on the caller passing an empty problem: text left from an earlier failure would make
    // a successful mkdir count as failed.
    return problem.empty();
  }
  std::error_code error;
  fs::copy_file(from, to, error);
  if (!error) chmod(to.c_str(), info.st_mode & 07777);
  if (error) problem = "cannot copy " + from + ": " + error.message();
  return !error;
}

// Fills the existing folder `to` one level at a time: first all entries, with subfolders still
// empty, until the listing order matches, and only then the contents of the subfolders. Returns
// the problem, or an empty string on success.
std::string copy_folder(const std::string& from, const std::string& to) {
  const std::vector<std::string> names = listing(from);
  std::string problem;
  // Two tries: in listing order (a hashed or sorted folder lists the copy alike whatever the order of
  // creation), then in reverse order (a folder that lists its newest entries first).
  for (int attempt = 0; attempt < 2 && problem.empty(); ++attempt) {
    std::vector<std::string> order = names;
    // For example, if the source lists b, a, c and the copy lists newest first, the first try
    // lists c, a, b. Creating c, a, b instead then lists b, a, c, as wanted.
    if (attempt == 1) std::reverse(order.begin(), order.end());
    for (const std::string& name : order) {
      if (!create_entry(from + "/" + name, to + "/" + name, problem)) return problem;
    }
    if (listing(to) == names) break;
    if (attempt == 1) return "the copy of " + from + " lists its entries in another order";
    // The first try must be cleared away before the second, since mkdir, create_symlink and
    // copy_file without an overwrite option all fail on a name that exists.
    for (const std::string& name : names) {
      std::error_code ignored;
      fs::remove_all(to + "/" + name, ignored);
    }
  }
  // Subfolders are filled only now, so a retry at this level never throws away a deep copy. Links
  // to folders are not entered, because lstat reports them as links.
  for (const std::string& name : names) {
    struct stat info{};
    if (lstat((from + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      problem = copy_folder(from + "/" + name, to + "/" + name);
      if (!problem.empty()) return problem;
    }
  }
  return problem;
}

/// The output file of every page of the project at `project_path`, as the build names them.
std::set<std::string> page_documents(const std::string& project_path) {
  std::set<std::string> documents;
  std::error_code error;
  for (fs::recursive_directory_iterator it(project_path, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code ignored;
    if (path.extension() != ".epellum" || !fs::is_regular_file(path, ignored)) continue;
    const std::string parent = path.parent_path().lexically_relative(project_path).generic_string();
    const std::string stem = path.stem().string();
    // Only the top-level index page maps to the root document. So index.epellum gives index.html,
    // posts/first.epellum gives posts/first/index.html, and posts/index.epellum gives
    // posts/index/index.html.
    if ((parent.empty() || parent == ".") && stem == "index") {
      documents.insert("index.html");
    } else {
      documents.insert((parent.empty() || parent == "." ? "" : parent + "/") + stem + "/index.html");
    }
  }
  return documents;
}

// Encodes a relative path for use in a request. Slashes stay as separators, and other bytes
// outside the unreserved set become % and two hex digits: a space, 0x20, gives digits 2 and 0, so
// "a b" becomes "a%20b".
std::string percent_encoded(std::string_view path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // The unsigned value is needed twice: isalnum is undefined for negative arguments other than
    // EOF, and a negative char would index kHex out of range.
    const auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || std::strchr("/-._~", ch) != nullptr) {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Quotes text for a one-line failure message: cut to 300 bytes plus "...", with newlines and other
// control characters made visible.
std::string shown(const std::string& text) {
  std::string out;
  for (const char ch : text.size() > 300 ? text.substr(0, 300) + "..." : text) {
    if (ch == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(ch));
    } else {
      out += ch;
    }
  }
  return "\"" + out + "\"";
}

/// Where two texts part, for a message: the byte offset and a little of each side.
std::string first_difference(const std::string& got, const std::string& expected) {
  // The search stops at the end of the shorter text. If one is a prefix of the other, as with
  // "abc" and "abcd", the offset is 3 and one side is shown empty; substr accepts an offset equal
  // to the size.
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())),
                    expected.begin())
          .first -
      got.begin());
  return "differs at byte " + std::to_string(at) + " (served " + std::to_string(got.size()) + " bytes, built " +
         std::to_string(expected.size()) + "): served " + shown(got.substr(at, 80)) + ", built " +
         shown(expected.substr(at, 80));
}

// Checks that a page address answers with the HTML error page and that its unescaped text equals
// `error` exactly. A wrong status ends the check, while a wrong content type or ending is noted
// and the rest still examined.
void check_error_page(HttpClient& client, const std::string& address, const std::string& error,
                      std::vector<std::string>& differences) {
  const Response page = client.get(address);
  if (page.status != 500) {
    differences.push_back(address + " answers " + std::to_string(page.status) + " while the build fails, not 500 " +
                          page.error);
    return;
  }
  if (page.header("content-type") != "text/html; charset=utf-8") {
    differences.push_back(address + " error page has Content-Type " + shown(page.header("content-type")));
  }
  if (!page.body.ends_with(kReloadSuffix)) differences.push_back(address + " error page does not end with the reload script");
  const std::string open = "<pre id=\"tarnel-error\">";
  const std::size_t start = page.body.find(open);
  // The closing tag is sought from the opening one onwards, so an earlier pre element cannot
  // supply it.
  const std::size_t end = page.body.find("</pre>", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) {
    differences.push_back(address + " error page has no <pre id=\"tarnel-error\">: " + shown(page.body));
    return;
  }
  std::string problem;
  const std::string shown_error = html_unescape(page.body.substr(start + open.size(), end - start - open.size()), problem);
  if (!problem.empty()) differences.push_back(address + " error text is not escaped: " + problem);
  if (shown_error != error) {
    differences.push_back(address + " shows the error " + shown(shown_error) + ", the build printed " + shown(error));
  }
}

// Used when the build exits with a nonzero status. The start page is always checked, then at most
// one other page and one copied file out of those served earlier.
std::vector<std::string> compare_failed_build(HttpClient& client, const CleanBuild& build, const SyncReply& reply,
                                              const std::set<std::string>& ever_served) {
  std::vector<std::string> differences;
  std::string error = build.run.err;
  // Just one final newline is dropped before comparing, so any further trailing newlines still
  // count.
  if (error.ends_with('\n')) error.pop_back();
  if (!reply.error) {
    differences.push_back("sync reports no error, the build failed with " + shown(error));
    return differences;
  }
  if (*reply.error != error) differences.push_back("sync reports " + shown(*reply.error) + ", the build printed " + shown(error));
  if (reply.pages != 0) differences.push_back("sync counts " + std::to_string(reply.pages) + " pages while the build fails");
  check_error_page(client, "/", error, differences);
  // A page served before, and a copied file served before (any address with an extension but .html).
  for (const std::string& address : ever_served) {
    if (address.ends_with('/') && address != "/") {
      check_error_page(client, address, error, differences);
      break;
    }
  }
  for (const std::string& address : ever_served) {
    // The last path segment decides: "/css/site.css" gives "site.css" and is checked, while
    // "/posts/first/" gives an empty name and is passed over.
    const std::string name = address.substr(address.rfind('/') + 1);
    if (name.find('.') == std::string::npos || name.ends_with(".html")) continue;
    const Response other = client.get(address);
    if (other.status != 503 || !other.header("content-type").starts_with("text/plain") ||
        (other.body != error && other.body != error + "\n")) {
      differences.push_back(address + " answers " + std::to_string(other.status) + " " +
                            shown(other.header("content-type")) + " " + shown(other.body) +
                            " while the build fails, not 503 text/plain with the error");
    }
    break;
  }
  return differences;
}

}  // namespace

// The top folder must be created first because copy_folder expects its target to exist, so `to`
// itself must not exist yet.
std::string copy_tree_in_order(const std::string& from, const std::string& to) {
  std::string problem;
  if (!create_entry(from, to, problem)) return problem;
  return copy_folder(from, to);
}

CleanBuild build_copy(const std::string& directory, const std::string& project, const std::string& work,
                      const std::vector<std::string>& launcher) {
  CleanBuild build;
  // mkdtemp replaces the X characters in place, so from here on `pattern` holds the real path of
  // the new folder.
  std::string pattern = work + "/build-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    build.problem = "mkdtemp in " + work + ": " + std::strerror(errno);
    return build;
  }
  const std::string copy = pattern + "/" + project;
  build.problem = copy_tree_in_order(directory + "/" + project, copy);
  if (!build.problem.empty()) return build;
  // Both the listing and the page names are taken before the build runs, so that the new output
  // directory can be told apart and its files are not searched for pages.
  const std::vector<std::string> before = listing(copy);
  build.documents = page_documents(copy);
  if (launcher.empty()) {
    build.run = e2e::run_program(e2e::tarnel_binary(), {"build", project}, pattern);
  } else {
    // mkdtemp makes the folder accessible to its owner only; a launcher that switches to another
    // user needs to enter it and write there.
    chmod(pattern.c_str(), 0777);
    std::vector<std::string> arguments(launcher.begin() + 1, launcher.end());
    arguments.insert(arguments.end(), {e2e::tarnel_binary(), "build", project});
    build.run = e2e::run_program(launcher.front(), arguments, pattern);
  }
  // The output directory is the one entry the build added.
  for (const std::string& name : listing(copy)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) build.output = e2e::list_files(copy + "/" + name);
  }
  // The copy can go, since build.output already holds the file contents that are compared later.
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return build;
}

// A copied file has one address, the root document two and any other page three. For a page,
// `relative` must be index.html or end in /index.html.
std::vector<std::string> addresses_of(const std::string& relative, bool document) {
  // Built by appending: g++ 12 warns wrongly about "/" + a temporary string here.
  std::string address = "/";
  if (!document) return {address.append(percent_encoded(relative))};
  if (relative == "index.html") return {"/", "/index.html"};
  // Cutting the 11 characters of "/index.html" from posts/first/index.html leaves posts/first,
  // which yields /posts/first, /posts/first/ and /posts/first/index.html.
  address.append(percent_encoded(relative.substr(0, relative.size() - std::string_view("/index.html").size())));
  std::string slash = address;
  slash.append("/");
  std::string file = slash;
  file.append("index.html");
  return {address, slash, file};
}

std::vector<std::string> compare_with_build(HttpClient& client, const CleanBuild& build,
                                            std::set<std::string>& ever_served) {
  std::vector<std::string> differences;
  if (!build.problem.empty() || !build.run.harness_error.empty()) {
    differences.push_back("no clean build to compare with: " + build.problem + build.run.harness_error);
    return differences;
  }
  // Sync is asked before any page, and an unusable reply ends the comparison, as the later checks
  // depend on its error and page count.
  const Response sync = client.get("/__tarnel/sync");
  std::string problem;
  const std::optional<SyncReply> reply = parse_sync_reply(sync.body, problem);
  if (sync.status != 200 || sync.header("content-type").find("application/json") != 0 || !reply) {
    differences.push_back("/__tarnel/sync answers " + std::to_string(sync.status) + " " +
                          shown(sync.header("content-type")) + " " + shown(sync.body) + " " + sync.error + " " + problem);
    return differences;
  }
  if (build.run.exit_code != 0) return compare_failed_build(client, build, *reply, ever_served);
  if (reply->error) differences.push_back("sync reports the error " + shown(*reply->error) + ", the build succeeded");
  if (reply->pages != build.documents.size()) {
    differences.push_back("sync counts " + std::to_string(reply->pages) + " pages, the build wrote " +
                          std::to_string(build.documents.size()));
  }

  std::set<std::string> served_now;
  for (const auto& [relative, bytes] : build.output) {
    const bool document = build.documents.count(relative) > 0;
    for (const std::string& address : addresses_of(relative, document)) {
      // Recorded before the answer is looked at, so an address that fails here is not also tested
      // below as one that should be gone.
      served_now.insert(address);
      const Response got = client.get(address);
      if (got.status != 200) {
        differences.push_back(address + " answers " + std::to_string(got.status) + " " + got.error +
                              ", the build wrote " + relative);
        continue;
      }
      if (document) {
        if (got.header("content-type") != "text/html; charset=utf-8" || got.header("cache-control") != "no-store") {
          differences.push_back(address + " has Content-Type " + shown(got.header("content-type")) +
                                " and Cache-Control " + shown(got.header("cache-control")));
        }
        // Pages carry the reload script after the built bytes. Once the ending is confirmed, the
        // subtraction below cannot underflow and the remainder must equal the build output.
        if (!got.body.ends_with(kReloadSuffix)) {
          differences.push_back(address + " does not end with the reload script: " + first_difference(got.body, bytes + kReloadSuffix));
          continue;
        }
        const std::string page = got.body.substr(0, got.body.size() - std::string_view(kReloadSuffix).size());
        if (page != bytes) differences.push_back(address + " " + first_difference(page, bytes));
      } else if (got.body != bytes) {
        differences.push_back(address + " " + first_difference(got.body, bytes));
      }
    }
  }
  for (const std::string& address : ever_served) {
    if (served_now.count(address)) continue;
    const Response gone = client.get(address);
    if (gone.status != 404) {
      differences.push_back(address + " answers " + std::to_string(gone.status) +
                            " though the build no longer writes it (expected 404)");
    }
  }
  // Addresses are only ever added, so a removed page is expected to answer 404 in every later
  // comparison with a successful build, until a build writes it again.
  ever_served.insert(served_now.begin(), served_now.end());
  return differences;
}

}  // namespace tarnel::serve_test
