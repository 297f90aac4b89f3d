/*
 * Builds the hostile projects in memory and writes them to disk. A table pairs each case's name,
 * command and three sizes with a function that turns a size into a `Project`; `find_case` and
 * `cases` hand out entries of that table. Most of these functions start from a small one-page
 * project and swap, add or erase single entries, so each case differs from a plain project only in
 * what it stresses. `write_project` then creates files first, links second and pipes last, one
 * path component at a time, and stops at the first failure, whose text it returns.
 */
#include "projects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnel::hostile {
namespace {

// Ends in a line break so that further keys can be appended directly; most configurations below
// are this text plus the keys of their case.
constexpr std::string_view kConfig = "\"dist_dir\" >~< \"dist\"\n";
// Prints something different for each page, which lets a test tell the pages apart by their
// content.
constexpr std::string_view kUrlLayout = "{ page.url }";

// Reads `errno`, so it has to run before another system call can change it. The path is cut to 200
// bytes because some cases use paths of several thousand.
std::string system_failure(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path.substr(0, 200) + ": " + std::strerror(errno);
}

// Opens the directory that holds `path` below the directory `base`, creating what is missing. Works
// one component at a time, so paths longer than the system accepts in one piece can be made too.
// Leaves the last component in `name`; returns the descriptor, or -1 with `failure` set.
int open_parent(int base, const std::string& path, std::string& name, std::string& failure) {
  // Works on a duplicate, so the loop can close each directory it leaves, the first included,
  // while the caller's `base` stays open for the next path.
  int directory = ::dup(base);
  std::size_t start = 0;
  // For "static/sub/b.txt" the loop creates and enters "static", then "sub", and leaves "b.txt" as
  // the name. A path without a slash skips the loop and yields the duplicate of `base` itself.
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    // An existing directory is the normal case, since many files share one. If the name exists but
    // is no directory, the open below fails because of O_DIRECTORY.
    if (::mkdirat(directory, component.c_str(), 0777) != 0 && errno != EEXIST) {
      // The text is made before the close, which could overwrite `errno`.
      failure = system_failure("mkdir", path);
      ::close(directory);
      return -1;
    }
    // The next level is opened relative to the current one, which is then closed at once. However
    // deep the path, only two levels are held open at a time, and the system sees just one short
    // name per call.
    const int inner = ::openat(directory, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    if (inner < 0) {
      failure = system_failure("open", path);
      return -1;
    }
    directory = inner;
  }
  name = path.substr(start);
  return directory;
}

// Returns the empty text on success. Empty content still creates the file, because the open does
// that and the loop is then skipped.
std::string write_file(int directory, const std::string& name, std::string_view content) {
  const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return system_failure("open", name);
  while (!content.empty()) {
    // One call may take only part of the content, so the written part is dropped from the front
    // and the rest is tried again. An interrupted call wrote nothing and is simply repeated.
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(fd);
      return system_failure("write", name);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // The result of closing counts too, because some file systems report a failed write only then.
  return ::close(fd) == 0 ? std::string() : system_failure("close", name);
}

// Runs `make` (file, link or pipe) for `path` in its parent directory, created as needed.
template <class Make>
std::string in_parent(int base, const std::string& path, Make make) {
  // `make` borrows the descriptor of the parent directory and must not close it. It returns a
  // failure text, empty on success, and that text is passed on unchanged.
  std::string name, failure;
  const int directory = open_parent(base, path, name, failure);
  if (directory < 0) return failure;
  failure = make(directory, name);
  ::close(directory);
  return failure;
}

// A one-page project: the page "index.epellum" and the layout "page".
Project one_page(std::string config, std::string page, std::string layout) {
  // Keys are paths relative to the project. Callers rely on these three exact keys when they
  // replace or erase an entry, as config_fifo does with "config.vkd".
  Project project;
  project.files["config.vkd"] = std::move(config);
  project.files["index.epellum"] = std::move(page);
  project.files["layouts/page.layout"] = std::move(layout);
  return project;
}

// The page has no body and the layout is a constant, so the configuration is the only large part.
Project with_config(std::string config) { return one_page(std::move(config), std::string(kFrontMatter), "x"); }

// The line "(^-^)" separates the front matter from the body, and the layout prints nothing but the
// rendered body.
Project with_body(std::string body) {
  return one_page(std::string(kConfig), std::string(kFrontMatter) + "(^-^)\n" + body, "{ page.content }");
}

// The page is front matter only, so the layout decides what is printed. Cases that need more keys
// pass a whole configuration, which has to include `kConfig` itself.
Project with_layout(std::string layout, std::string config = std::string(kConfig)) {
  return one_page(std::move(config), std::string(kFrontMatter), std::move(layout));
}

// `"s" >~< |` nested `levels` deep with one value at the bottom, closed or left open at the end.
std::string nested_sections(std::size_t levels, bool closed) {
  // Two closed levels give `"s" >~< | "s" >~< | "x" >~< 1 | | `. A closed level costs 12 bytes, so
  // a million levels make a text of about 12 MB.
  return repeat("\"s\" >~< | ", levels) + "\"x\" >~< 1 " + (closed ? repeat("| ", levels) : "") + "\n";
}

// ---- VKD ----------------------------------------------------------------------------------------

Project vkd_deep_sections(std::size_t levels) { return with_config(std::string(kConfig) + nested_sections(levels, true)); }

Project vkd_open_sections(std::size_t levels) {
  return with_config(std::string(kConfig) + nested_sections(levels, false));
}

// Each level opens an array and a section inside it, so the closing piece ends the section before
// the array.
Project vkd_deep_section_arrays(std::size_t levels) {
  return with_config(std::string(kConfig) + repeat("\"l\" >~< [ | ", levels) + "\"x\" >~< 1 " + repeat("| ] ", levels));
}

// `user_config` is itself the first level, so three levels mean two sections inside it. `levels`
// must be at least 1, or the unsigned subtraction wraps around.
Project vkd_deep_user_config(std::size_t levels) {
  return with_config(std::string(kConfig) + "\"user_config\" >~< | " + nested_sections(levels - 1, true) + "|\n");
}

// The nesting follows the ordinary keys in the same front matter, and the layout reads one of
// those ordinary keys.
Project vkd_deep_front_matter(std::size_t levels) {
  return one_page(std::string(kConfig), std::string(kFrontMatter) + nested_sections(levels, true), "{ page.data.title }");
}

// The item's own section counts as the first level, which leaves `levels - 1` below it; `levels`
// must be at least 1 here too. The constant layout does not read the data.
Project vkd_deep_data_items(std::size_t levels) {
  Project project = with_config(std::string(kConfig));
  project.files["data/deep.vkd"] = "\"items\" >~< [ | " + nested_sections(levels - 1, true) + "| ]\n";
  return project;
}

// The long text passes through the configuration and then through the layout into the page. It
// contains no quote, so the string ends only where the closing quote stands.
Project vkd_long_line(std::size_t bytes) {
  return with_layout("{ site.config.user_config.long }", std::string(kConfig) + "\"user_config\" >~< | \"long\" >~< \"" +
                                                              long_line(bytes) + "\" |\n");
}

// Each "1, " counts as two tokens, the number and the comma, so a million tokens take 500,000
// repeats.
Project vkd_many_tokens(std::size_t tokens) {
  return with_config(std::string(kConfig) + "\"numbers\" >~< [" + repeat("1, ", tokens / 2) + "]\n");
}

// ---- Pellum -------------------------------------------------------------------------------------

Project pellum_deep_spans(std::size_t levels) { return with_body(repeat("_*", levels / 2) + "x"); }

// Each "_*" opens two spans, hence half as many repeats. The line break comes while they are still
// open, with text following on the next line.
Project pellum_unclosed_spans(std::size_t levels) { return with_body(repeat("_*", levels / 2) + "x\ny"); }

Project pellum_long_line(std::size_t bytes) { return with_body(long_line(bytes)); }

// One piece counts as eight tokens: four markers, two letters and two spaces.
Project pellum_many_tokens(std::size_t tokens) { return with_body(repeat("_a_ *b* ", tokens / 8)); }

Project pellum_deep_heading(std::size_t markers) { return with_body(repeat("<3", markers) + " t"); }

// ---- Layouts ------------------------------------------------------------------------------------

// The three kinds of block in turn, each with its closing tag; the "for" runs over a list of one.
constexpr std::string_view kOpenings[] = {"{{ if page }}", "{{ with page as p }}", "{{ for c in site.config.iter_content }}"};
// Has to keep the order of `kOpenings`, because both are indexed with the same `i % 3`.
constexpr std::string_view kClosings[] = {"{{ endif }}", "{{ endwith }}", "{{ endfor }}"};

Project layout_deep_blocks(std::size_t levels) {
  std::string layout;
  // The three kinds average 36 bytes for opening and closing tag together, so 40 a level avoids
  // growing the string along the way.
  layout.reserve(levels * 40);
  for (std::size_t i = 0; i < levels; ++i) layout += kOpenings[i % 3];
  layout += "{ page.url }";
  // Counts down so that the innermost block is closed first. Four levels open if, with, for, if
  // and close with endif, endfor, endwith, endif. Testing before the decrement ends the loop at
  // zero without the unsigned index wrapping.
  for (std::size_t i = levels; i-- > 0;) layout += kClosings[i % 3];
  // The list must have exactly one entry. With two, each nested "for" would double the output, and
  // with none the innermost tag would not be reached.
  return with_layout(std::move(layout), std::string(kConfig) + "\"iter_content\" >~< [\"nothing\"]\n");
}

Project layout_unclosed_blocks(std::size_t levels) { return with_layout(repeat("{{ if page }}", levels)); }

Project layout_long_line(std::size_t bytes) { return with_layout(long_line(bytes) + std::string(kUrlLayout)); }

// One piece holds two tags, a value and a comment, hence half as many repeats.
Project layout_many_tags(std::size_t tags) { return with_layout(repeat("{ page.url }{# c #}", tags / 2)); }

Project layout_lookup_many_keys(std::size_t keys) {
  std::string config(kConfig);
  config += "\"user_config\" >~< |\n";
  // The keys go in from the highest number down: three keys give k2, k1, k0. The layout asks for
  // "nope", which equals none of them, so the lookup has to fail.
  for (std::size_t i = keys; i-- > 0;) config += "\"k" + std::to_string(i) + "\" >~< \"v\"\n";
  config += "|\n";
  return with_layout("{ site.config.user_config.nope }", std::move(config));
}

// ---- Whole projects -----------------------------------------------------------------------------

Project data_many_items(std::size_t items) {
  // The layout reaches the file as `data.many` through its stem. Two items print "i0,i1,".
  Project project = with_layout("{{ for i in data.many.items }}{ i.name },{{ endfor }}");
  std::string data = "\"items\" >~< [\n";
  for (std::size_t i = 0; i < items; ++i) data += "| \"name\" >~< \"i" + std::to_string(i) + "\" |,\n";
  project.files["data/many.vkd"] = data + "]\n";
  return project;
}

Project many_pages(std::size_t pages) {
  Project project = with_layout(std::string(kUrlLayout));
  // The pages are identical in content and differ only in path. The index page stays, so the
  // project has one page more than `pages`.
  for (std::size_t i = 0; i < pages; ++i) project.files["posts/p" + std::to_string(i) + ".epellum"] = kFrontMatter;
  return project;
}

// Every page lies directly in a listed directory, and a data file is as large: the site-wide values
// are in every page's context, which must not cost a copy per page.
Project listed_pages(std::size_t pages) {
  // Taken over for its data file with as many items as there are pages. The configuration and the
  // layout are replaced below, so the items are loaded but not printed.
  Project project = data_many_items(pages);
  project.files["config.vkd"] = std::string(kConfig) + "\"iter_content\" >~< [\"posts\"]\n";
  project.files["layouts/page.layout"] = kUrlLayout;
  for (std::size_t i = 0; i < pages; ++i) project.files["posts/p" + std::to_string(i) + ".epellum"] = kFrontMatter;
  return project;
}

// Directories nested until their path is longer than the system accepts.
Project deep_directories(std::size_t levels) {
  Project project = with_layout(std::string(kUrlLayout));
  // At 3,000 levels the path exceeds 6,000 bytes, beyond the 4,096 that Linux accepts in one call.
  // It can be created only because `open_parent` goes one component at a time.
  project.files[repeat("d/", levels) + "page.epellum"] = kFrontMatter;
  return project;
}

Project copied_many_files(std::size_t files) {
  Project project = with_layout(std::string(kUrlLayout), std::string(kConfig) + "\"copy_files\" >~< [\"static\"]\n");
  // The content is the file's own number, so a copy can be checked against its name.
  for (std::size_t i = 0; i < files; ++i) project.files["static/f" + std::to_string(i) + ".txt"] = std::to_string(i);
  return project;
}

Project copied_link_loop(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout), std::string(kConfig) + "\"copy_files\" >~< [\"static\"]\n");
  project.files["static/a.txt"] = "a";
  // The target is relative to the link's own directory, so static/loop is static again, and
  // static/loop/loop/a.txt is a valid path too.
  project.links["static/loop"] = ".";
  return project;
}

Project copied_link_cycle(std::size_t) {
  Project project = copied_link_loop(0);
  // Only the links are dropped; the regular file static/a.txt stays beside the cycle. Neither of
  // the two new links ever leads to a file.
  project.links.clear();
  project.links["static/ping"] = "pong";
  project.links["static/pong"] = "ping";
  return project;
}

Project content_dangling_link(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  // A link can be created without its target existing, and nothing in this project creates the
  // target.
  project.links["gone.epellum"] = "nowhere.epellum";
  return project;
}

// A link to a regular file whose every read fails: the walk finds a page the reader cannot read.
Project content_unreadable(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  // "self" means whichever process opens the path. Reading starts at address zero, which is
  // normally not mapped, so the read fails with an input/output error although the open succeeds.
  project.links["unreadable.epellum"] = "/proc/self/mem";
  return project;
}

Project content_fifo(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  project.fifos.push_back("pipe.epellum");
  project.fifos.push_back("data/pipe.vkd");
  // A regular data file lies beside the pipe, so the data directory also holds something that can
  // be read.
  project.files["data/real.vkd"] = "\"items\" >~< [ | \"a\" >~< \"b\" | ]";
  return project;
}

Project config_fifo(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  // The regular file has to go first: files are written before pipes, and a pipe cannot be created
  // under a name already in use.
  project.files.erase("config.vkd");
  project.fifos.push_back("config.vkd");
  return project;
}

Project layout_fifo(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  project.files.erase("layouts/page.layout");
  project.fifos.push_back("layouts/page.layout");
  return project;
}

Project layout_endless(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  project.files.erase("layouts/page.layout");
  // Reading this device yields zero bytes without end, so a reader that waits for the end of the
  // file would not finish. The regular layout is erased because a link cannot replace an existing
  // name.
  project.links["layouts/page.layout"] = "/dev/zero";
  return project;
}

Project non_utf8_content_name(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  // The byte E9 announces a three-byte character in UTF-8, but a dot follows, so the name is
  // invalid. Linux accepts it, as file names there may hold any byte except a slash and zero.
  project.files["caf\xE9.epellum"] = kFrontMatter;
  return project;
}

Project non_utf8_content_directory(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  // The byte FF occurs nowhere in valid UTF-8; here the directory is at fault and the file's own
  // name is fine.
  project.files["\xFF/a.epellum"] = kFrontMatter;
  return project;
}

Project non_utf8_data_name(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout));
  project.files["data/caf\xE9.vkd"] = "\"items\" >~< [ | \"a\" >~< \"b\" | ]";
  return project;
}

Project non_utf8_data_directory(std::size_t) {
  Project project = with_layout("{{ for i in data.links.items }}{ i.a }{{ endfor }}");
  // The invalid byte is in the directory only. The layout finds the file through its stem "links"
  // and prints the value "b".
  project.files["data/caf\xE9/links.vkd"] = "\"items\" >~< [ | \"a\" >~< \"b\" | ]";
  return project;
}

Project non_utf8_copied_name(std::size_t) {
  Project project = with_layout(std::string(kUrlLayout), std::string(kConfig) + "\"copy_files\" >~< [\"static\"]\n");
  project.files["static/a.txt"] = "a";
  // The neighbour static/a.txt has a valid name, so the directory is not made up of refused names
  // alone.
  project.files["static/caf\xE9.txt"] = "b";
  return project;
}

Project non_utf8_copied_directory(std::size_t) {
  Project project = non_utf8_copied_name(0);
  // Erased so that the directory's name is the only invalid one left in the project.
  project.files.erase("static/caf\xE9.txt");
  project.files["static/caf\xE9/b.txt"] = "b";
  return project;
}

constexpr std::size_t kMillion = 1'000'000;
constexpr std::size_t k100MB = 100'000'000;

// Full size, regular test size, sanitizer test size.
constexpr Case kCases[] = {
    {"vkd_deep_sections", "config: 1,000,000 nested sections under an unused key", "test", kMillion, kMillion, 20'000,
     vkd_deep_sections},
    {"vkd_open_sections", "config: 1,000,000 nested sections the end of the text closes", "test", kMillion, kMillion,
     20'000, vkd_open_sections},
    {"vkd_deep_section_arrays", "config: 1,000,000 nested section arrays", "test", kMillion, kMillion, 20'000,
     vkd_deep_section_arrays},
    {"vkd_deep_user_config", "config: user_config nested 1,000,000 deep", "test", kMillion, kMillion, 20'000,
     vkd_deep_user_config},
    {"vkd_deep_front_matter", "front matter: 1,000,000 nested sections", "build", kMillion, kMillion, 20'000,
     vkd_deep_front_matter},
    {"vkd_deep_data_items", "data file: items nested 1,000,000 deep", "test", kMillion, kMillion, 20'000,
     vkd_deep_data_items},
    {"vkd_long_line", "config: a 100 MB string on one line, printed by the layout", "build", k100MB, 10'000'000,
     1'000'000, vkd_long_line},
    {"vkd_many_tokens", "config: an array of 1,000,000 tokens", "test", kMillion, kMillion, 50'000, vkd_many_tokens},
    {"pellum_deep_spans", "body: bold and italic alternating 1,000,000 deep", "build", kMillion, kMillion, kMillion,
     pellum_deep_spans},
    {"pellum_unclosed_spans", "body: 1,000,000 spans open at a line break", "test", kMillion, kMillion, kMillion,
     pellum_unclosed_spans},
    {"pellum_long_line", "body: one 100 MB line of text", "build", k100MB, 10'000'000, 10'000'000, pellum_long_line},
    {"pellum_many_tokens", "body: 1,000,000 tokens on one line", "build", kMillion, kMillion, kMillion,
     pellum_many_tokens},
    {"pellum_deep_heading", "body: a heading of level 1,000,000", "build", kMillion, kMillion, kMillion,
     pellum_deep_heading},
    {"layout_deep_blocks", "layout: if, with and for nested 1,000,000 deep", "build", kMillion, kMillion, 100'000,
     layout_deep_blocks},
    {"layout_unclosed_blocks", "layout: 1,000,000 blocks never closed", "test", kMillion, kMillion, 100'000,
     layout_unclosed_blocks},
    {"layout_long_line", "layout: one 100 MB line of literal text", "build", k100MB, 10'000'000, 10'000'000,
     layout_long_line},
    {"layout_many_tags", "layout: 1,000,000 value and comment tags", "build", kMillion, kMillion, 100'000,
     layout_many_tags},
    {"layout_lookup_many_keys", "layout: a failed lookup in an object of 100,000 keys", "test", 100'000, 100'000,
     10'000, layout_lookup_many_keys},
    {"data_many_items", "data file: 100,000 items, all printed by the layout", "build", 100'000, 100'000, 10'000,
     data_many_items},
    {"many_pages", "100,000 tiny pages", "build", 100'000, 20'000, 2'000, many_pages},
    {"listed_pages", "100,000 pages all in one listing, and a data file of 100,000 items", "build", 100'000, 20'000,
     2'000, listed_pages},
    {"deep_directories", "a page below 3,000 nested directories", "test", 3'000, 3'000, 3'000, deep_directories},
    {"copied_many_files", "copy_files: a directory of 100,000 files", "build", 100'000, 20'000, 2'000,
     copied_many_files},
    {"copied_link_loop", "copy_files: a directory holding a link to itself", "build", 1, 1, 1, copied_link_loop},
    {"copied_link_cycle", "copy_files: two links pointing at each other", "build", 1, 1, 1, copied_link_cycle},
    {"content_dangling_link", "a page that is a dangling link", "test", 1, 1, 1, content_dangling_link},
    {"content_unreadable", "a page the walk finds but no read can get", "test", 1, 1, 1, content_unreadable},
    {"content_fifo", "a page and a data file that are named pipes", "test", 1, 1, 1, content_fifo},
    {"config_fifo", "config.vkd is a named pipe", "test", 1, 1, 1, config_fifo},
    {"layout_fifo", "the layout is a named pipe", "test", 1, 1, 1, layout_fifo},
    {"layout_endless", "the layout is a link to /dev/zero", "test", 1, 1, 1, layout_endless},
    {"non_utf8_content_name", "a page whose name is not UTF-8", "build", 1, 1, 1, non_utf8_content_name},
    {"non_utf8_content_directory", "a page in a directory whose name is not UTF-8", "build", 1, 1, 1,
     non_utf8_content_directory},
    {"non_utf8_data_name", "a data file whose name is not UTF-8", "build", 1, 1, 1, non_utf8_data_name},
    {"non_utf8_data_directory", "a data file in a directory whose name is not UTF-8", "build", 1, 1, 1,
     non_utf8_data_directory},
    {"non_utf8_copied_name", "a copied file whose name is not UTF-8", "build", 1, 1, 1, non_utf8_copied_name},
    {"non_utf8_copied_directory", "a copied directory whose name is not UTF-8", "build", 1, 1, 1,
     non_utf8_copied_directory},
};

}  // namespace

// Creates only the last component of `directory`, so its parent must exist. An existing directory
// is accepted and not emptied, and a link or pipe whose name is already taken there is a failure.
std::string write_project(const std::string& directory, const Project& project) {
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) return system_failure("mkdir", directory);
  const int base = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return system_failure("open", directory);
  std::string failure;
  for (const auto& file : project.files) {
    // Each of the three loops checks this first, so after a failure nothing more is created and
    // the first text is the one returned.
    if (!failure.empty()) break;
    failure = in_parent(base, file.first, [&file](int parent, const std::string& name) {
      return write_file(parent, name, file.second);
    });
  }
  for (const auto& link : project.links) {
    if (!failure.empty()) break;
    failure = in_parent(base, link.first, [&link](int parent, const std::string& name) {
      // The target is stored as given, neither checked nor resolved, which is what makes dangling
      // and circular links possible.
      return ::symlinkat(link.second.c_str(), parent, name.c_str()) == 0 ? std::string()
                                                                         : system_failure("symlink", link.first);
    });
  }
  for (const std::string& path : project.fifos) {
    if (!failure.empty()) break;
    failure = in_parent(base, path, [&](int parent, const std::string& name) {
      return ::mkfifoat(parent, name.c_str(), 0666) == 0 ? std::string() : system_failure("mkfifo", path);
    });
  }
  ::close(base);
  return failure;
}

// The view refers to a constant table that lives as long as the program, so callers may keep it
// and references to its entries.
std::span<const Case> cases() { return kCases; }

const Case& find_case(std::string_view name) {
  for (const Case& c : kCases) {
    if (c.name == name) return c;
  }
  // A string view need not end in a zero byte, so its length is passed along as the precision.
  std::fprintf(stderr, "no hostile case named %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// The piece is 18 bytes long because the accented letter takes two. For 40 bytes it fits twice, 36
// bytes, and four "x" fill the rest. Filling up instead of cutting a piece short keeps the
// two-byte letter whole, so the text is valid UTF-8 at any length.
std::string long_line(std::size_t bytes) {
  constexpr std::string_view kWords = "lorem ipsum caf\xC3\xA9 ";
  std::string out;
  out.reserve(bytes);
  while (out.size() + kWords.size() <= bytes) out.append(kWords);
  out.append(bytes - out.size(), 'x');
  return out;
}

}  // namespace tarnel::hostile
