// The tree in memory answers as the disk would (the engine's randomized test rests on it), and the
// overlay of editor buffers shows a new, unsaved file where saving it would put it.
#include "memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "model_state.h"
#include "tarnel/os_error.h"
#include "tarnel/fs/tree.h"
#include "tarnel/fs/walk.h"
#include "tarnel/site/model.h"

namespace tarnel::site::testing {
namespace {

std::vector<std::string> names(const std::vector<fs::DirectoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.name + ":" + fs::entry_type_name(entry.type));
  return out;
}

class MemoryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(files_.make_directories("/p/posts"), 0);
    ASSERT_EQ(files_.write("/p/posts/a.epellum", "A"), 0);
    ASSERT_EQ(files_.write("/p/b.epellum", "B"), 0);
    ASSERT_EQ(files_.symlink("posts", "/p/to_posts"), 0);
    ASSERT_EQ(files_.symlink("b.epellum", "/p/to_b"), 0);
    ASSERT_EQ(files_.symlink("missing", "/p/dangling"), 0);
    ASSERT_EQ(files_.symlink("loop_b", "/p/loop_a"), 0);
    ASSERT_EQ(files_.symlink("loop_a", "/p/loop_b"), 0);
    ASSERT_EQ(files_.symlink("/outside/c.epellum", "/p/out"), 0);
    ASSERT_EQ(files_.make_directories("/outside"), 0);
    ASSERT_EQ(files_.write("/outside/c.epellum", "C"), 0);
  }
  MemoryFiles files_;
};

TEST_F(MemoryFilesTest, PathsResolveAsTheSystemResolvesThem) {
  ASSERT_EQ(files_.make_directories("/p/shut"), 0);
  ASSERT_EQ(files_.write("/p/shut/x", "x"), 0);
  ASSERT_EQ(files_.chmod("/p/shut", 0), 0);
  struct Case {
    const char* path;
    bool follow;
    int error;        // 0: found
    mode_t type = 0;  // what it is when found
  };
  const Case cases[] = {
      {"/p/posts/a.epellum", true, 0, S_IFREG},
      {"p/posts/../b.epellum", true, 0, S_IFREG},         // relative paths start at the root
      {"/p/to_posts/a.epellum", true, 0, S_IFREG},        // a link to a folder, inside a path
      {"/p/to_posts/../b.epellum", true, 0, S_IFREG},     // ".." after a link leaves the folder it named
      {"/p/to_b", true, 0, S_IFREG},
      {"/p/to_b", false, 0, S_IFLNK},
      {"/p/out", true, 0, S_IFREG},                       // an absolute link, outside the project
      {"/p/dangling", false, 0, S_IFLNK},
      {"/p/dangling", true, ENOENT},
      {"/p/loop_a", false, 0, S_IFLNK},
      {"/p/loop_a", true, ELOOP},
      {"/p/loop_a/x", false, ELOOP},                      // a link inside a path is always followed
      {"/p/b.epellum/x", true, ENOTDIR},
      {"/p/nothing/x", true, ENOENT},
      {"/p/shut", true, 0, S_IFDIR},                      // its own status needs no permission of its own
      {"/p/shut/x", true, EACCES},                        // but what is inside it needs search permission
      {"", true, ENOENT},
  };
  for (const Case& c : cases) {
    const auto status = files_.status(c.path, c.follow);
    if (c.error != 0) {
      ASSERT_FALSE(status.ok()) << c.path;
      EXPECT_EQ(status.error().error_number, c.error) << c.path;
      EXPECT_EQ(status.error().text, os_error_text(c.error)) << c.path;
    } else {
      ASSERT_TRUE(status.ok()) << c.path << ": " << status.error().text;
      EXPECT_EQ(status->mode & S_IFMT, c.type) << c.path;
    }
  }
}

TEST_F(MemoryFilesTest, ListsInTheOrderEntriesWereMadeWithTheirTypesAndRefusesAsTheSystemDoes) {
  const auto listed = files_.entries("/p", true);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(names(*listed), (std::vector<std::string>{"posts:Directory", "b.epellum:File", "to_posts:Symlink",
                                                      "to_b:Symlink", "dangling:Symlink", "loop_a:Symlink",
                                                      "loop_b:Symlink", "out:Symlink"}));
  EXPECT_EQ(names(*files_.entries("/p/to_posts", true)), std::vector<std::string>{"a.epellum:File"});
  // A file removed and made again comes last, as a renamed one does.
  ASSERT_EQ(files_.remove("/p/b.epellum"), 0);
  ASSERT_EQ(files_.write("/p/b.epellum", "B"), 0);
  ASSERT_EQ(files_.rename("/p/posts", "/p/later"), 0);
  const auto again = files_.entries("/p", true);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(names(*again).end()[-2], "b.epellum:File");
  EXPECT_EQ(names(*again).back(), "later:Directory");

  ASSERT_EQ(files_.chmod("/p/later", 0311), 0);  // searchable, not listable
  const struct {
    const char* path;
    bool follow;
    int error;
  } refused[] = {
      {"/p/to_posts", false, ELOOP},
      {"/p/b.epellum", true, ENOTDIR},
      {"/p/missing", true, ENOENT},
      {"/p/later", true, EACCES},
  };
  for (const auto& c : refused) {
    const auto entries = files_.entries(c.path, c.follow);
    ASSERT_FALSE(entries.ok()) << c.path;
    EXPECT_EQ(entries.error().error_number, c.error) << c.path;
  }
  EXPECT_TRUE(files_.status("/p/later/a.epellum", true).ok());
}

TEST_F(MemoryFilesTest, ReadsGiveTheBytesAndTheStampAsOpened) {
  std::string bytes;
  std::optional<FileStamp> stamp;
  ASSERT_TRUE(files_.read("/p/to_b", bytes, stamp).ok());
  EXPECT_EQ(bytes, "B");
  ASSERT_TRUE(stamp);
  EXPECT_TRUE(stamp->is_link());
  EXPECT_EQ(stamp->identity(), files_.stamp("/p/b.epellum")->identity());
  EXPECT_EQ(stamp, files_.stamp("/p/to_b"));  // the stamp a later look gives, as long as nothing changed

  const struct {
    const char* path;
    const char* text;
    bool stamped;  // the file opened before the read failed
  } failures[] = {
      {"/p/posts", "Is a directory (os error 21)", true},
      {"/p/loop_a", "Too many levels of symbolic links (os error 40)", false},
      {"/p/dangling", "No such file or directory (os error 2)", false},
  };
  for (const auto& c : failures) {
    const auto read = files_.read(c.path, bytes, stamp);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.error(), c.text);
    EXPECT_EQ(stamp.has_value(), c.stamped) << c.path;
  }
  ASSERT_EQ(files_.write("/p/bad", std::string("\xff")), 0);
  EXPECT_EQ(files_.read("/p/bad", bytes, stamp).error(), "stream did not contain valid UTF-8");
  ASSERT_EQ(files_.chmod("/p/b.epellum", 0200), 0);
  EXPECT_EQ(files_.read("/p/b.epellum", bytes, stamp).error(), "Permission denied (os error 13)");
  EXPECT_EQ(files_.open_error("/p/b.epellum"), EACCES);
  EXPECT_EQ(files_.open_error("/p/posts/a.epellum"), 0);
}

TEST_F(MemoryFilesTest, StampsChangeAsTheDisksDo) {
  const auto before = files_.stamp("/p/b.epellum");
  // The same size written again with the modification time given back: the status-change time tells.
  ASSERT_EQ(files_.write("/p/b.epellum", "b"), 0);
  ASSERT_EQ(files_.set_modified("/p/b.epellum", before->file.modified), 0);
  const auto rewritten = files_.stamp("/p/b.epellum");
  EXPECT_EQ(rewritten->file.size, before->file.size);
  EXPECT_EQ(rewritten->file.modified.tv_nsec, before->file.modified.tv_nsec);
  EXPECT_NE(rewritten, before);
  // A rename keeps the file (its inode); a new file has an inode of its own.
  ASSERT_EQ(files_.rename("/p/b.epellum", "/p/moved"), 0);
  EXPECT_EQ(files_.stamp("/p/moved")->identity(), before->identity());
  ASSERT_EQ(files_.write("/p/b.epellum", "B"), 0);
  EXPECT_NE(files_.stamp("/p/b.epellum")->identity(), before->identity());
  // A link pointed elsewhere shows in its stamp even when the file it names now looks the same.
  const auto link = files_.stamp("/p/to_b");
  ASSERT_EQ(files_.remove("/p/to_b"), 0);
  ASSERT_EQ(files_.symlink("b.epellum", "/p/to_b"), 0);
  EXPECT_NE(files_.stamp("/p/to_b"), link);
  // Permissions are part of the stamp.
  const auto open = files_.stamp("/p/moved");
  ASSERT_EQ(files_.chmod("/p/moved", 0), 0);
  EXPECT_NE(files_.stamp("/p/moved"), open);
}

TEST_F(MemoryFilesTest, RenamesAndRemovalsRefuseAsTheSystemDoes) {
  ASSERT_EQ(files_.make_directories("/p/empty"), 0);
  const struct {
    const char* from;
    const char* to;
    int error;
  } renames[] = {
      {"/p/posts", "/p/posts/inner", EINVAL},
      {"/p/to_posts", "/p/posts/inner", 0},  // the link moves, not what it names
      {"/p/b.epellum", "/p/empty", EISDIR},
      {"/p/empty", "/p/out", ENOTDIR},
      {"/p/missing", "/p/x", ENOENT},
      {"/p/empty", "/p/posts", ENOTEMPTY},
      {"/p/posts", "/p/empty", 0},  // over an empty folder
  };
  for (const auto& c : renames) EXPECT_EQ(files_.rename(c.from, c.to), c.error) << c.from << " to " << c.to;
  EXPECT_TRUE(files_.status("/p/empty/inner", false).ok());
  EXPECT_EQ(files_.remove("/p/empty"), ENOTEMPTY);
  EXPECT_EQ(files_.remove_all("/p/empty"), 0);
  EXPECT_EQ(files_.remove_all("/p/empty"), 0);
  EXPECT_EQ(files_.write("/p/nowhere/x", "x"), ENOENT);
  EXPECT_EQ(files_.write("/p/dangling", "made through the link"), 0);
  EXPECT_TRUE(files_.is_file("/p/missing"));
}

TEST_F(MemoryFilesTest, TheNthReadOrListingFailsForAPassingReasonOnce) {
  std::string bytes;
  std::optional<FileStamp> stamp;
  files_.fail_later(2);
  EXPECT_TRUE(files_.entries("/p", true).ok());
  const auto read = files_.read("/p/b.epellum", bytes, stamp);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), os_error_text(EMFILE));
  EXPECT_FALSE(stamp);
  EXPECT_TRUE(files_.read("/p/b.epellum", bytes, stamp).ok());
  files_.fail_later(1);
  EXPECT_EQ(files_.entries("/p", true).error().error_number, EMFILE);
  EXPECT_TRUE(files_.entries("/p", true).ok());
}

// The one walker walks the tree in memory too: links followed or not, loops refused where they loop.
TEST_F(MemoryFilesTest, TheWalkerAndTheTreeListingWalkIt) {
  std::vector<std::string> walked;
  std::vector<std::string> failed;
  fs::Walker walker = fs::walk("/p", fs::WalkOptions{.follow_links = true}, files_);
  while (auto item = walker.next()) {
    if (*item) {
      walked.push_back(item->value().path + ":" + fs::entry_type_name(item->value().type));
    } else {
      failed.push_back(item->error().display());
    }
  }
  EXPECT_NE(std::find(walked.begin(), walked.end(), "/p/to_posts/a.epellum:File"), walked.end());
  EXPECT_NE(std::find(walked.begin(), walked.end(), "/p/out:File"), walked.end());
  EXPECT_EQ(failed, (std::vector<std::string>{
                        "IO error for operation on /p/dangling: No such file or directory (os error 2)",
                        "IO error for operation on /p/loop_a: Too many levels of symbolic links (os error 40)",
                        "IO error for operation on /p/loop_b: Too many levels of symbolic links (os error 40)"}));
  const auto listing = fs::list_tree("/p/posts", 0, files_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->files, std::vector<std::string>{"/p/posts/a.epellum"});
}

TEST(Overlay, ABufferOfANewFileIsThereAndListedWhereSavingItWouldPutIt) {
  MemoryFiles below;
  ASSERT_EQ(below.make_directories("/p/posts"), 0);
  ASSERT_EQ(below.write("/p/posts/a.epellum", "A"), 0);
  Overlay files(below);
  files.set("/p/posts/new.epellum", "N");
  files.set("/p/posts/./a.epellum", "A edited");  // on disk already: listed once
  files.set("/p/gone/x.epellum", "X");            // its folder is not there: nowhere
  const auto listed = files.entries("/p/posts", true);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(names(*listed), (std::vector<std::string>{"a.epellum:File", "new.epellum:File"}));
  EXPECT_TRUE(files.is_file("/p/posts/new.epellum"));
  EXPECT_EQ(files.status("/p/posts/new.epellum", false)->size, 1);
  EXPECT_FALSE(files.exists("/p/gone/x.epellum"));
  EXPECT_EQ(names(*files.entries("/p", true)), std::vector<std::string>{"posts:Directory"});
  EXPECT_TRUE(files.stands_for_new_file("/p/posts/new.epellum"));
  EXPECT_FALSE(files.stands_for_new_file("/p/posts/a.epellum"));
  // Once the file is saved, the buffer stands over it like any other.
  ASSERT_EQ(below.write("/p/posts/new.epellum", "N"), 0);
  EXPECT_EQ(names(*files.entries("/p/posts", true)), (std::vector<std::string>{"a.epellum:File", "new.epellum:File"}));
  EXPECT_TRUE(files.clear("/p/posts/new.epellum"));
  ASSERT_EQ(below.remove("/p/posts/new.epellum"), 0);
  EXPECT_EQ(names(*files.entries("/p/posts", true)), std::vector<std::string>{"a.epellum:File"});
}

// An editor's new page, not saved yet, is built as it would be once saved; clearing its buffer takes it away.
TEST(Overlay, TheEngineBuildsANewUnsavedPageAsItWouldTheSavedOne) {
  const std::string config = "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"]";
  const std::string layout = "{{ for p in site.iter_content.posts }}[{ p.data.title }]{{ endfor }}";
  const std::string page = "\"title\" >~< \"New\" \"layout\" >~< \"list\" \"description\" >~< \"D\"(^-^)body";
  const auto project = [&](MemoryFiles& files) {
    files.make_directories("/p");
    files.write("/p/config.vkd", config);
    files.make_directories("/p/layouts");
    files.write("/p/layouts/list.layout", layout);
    files.make_directories("/p/posts");
    files.write("/p/posts/a.epellum", "\"title\" >~< \"A\" \"layout\" >~< \"list\" \"description\" >~< \"D\"(^-^)a");
  };
  MemoryFiles saved;
  project(saved);
  saved.write("/p/posts/new.epellum", page);
  SiteModel built(std::string("/p"), SiteModel::Mode::Preview, saved);
  built.refresh(ChangeSet{true, true, {}, {}});
  const std::string with_the_page = state_of(built, saved);
  ASSERT_NE(with_the_page.find("posts/new/index.html=[A][New]"), std::string::npos) << with_the_page;

  MemoryFiles unsaved;
  project(unsaved);
  SiteModel model(std::string("/p"), SiteModel::Mode::Preview, unsaved);
  model.refresh(ChangeSet{true, true, {}, {}});
  const std::string without = state_of(model, unsaved);
  model.set_buffer("/p/posts/new.epellum", page);
  model.refresh(ChangeSet{});
  EXPECT_EQ(state_of(model, unsaved), with_the_page);
  model.clear_buffer("/p/posts/new.epellum");
  model.refresh(ChangeSet{});
  EXPECT_EQ(state_of(model, unsaved), without);
}

// Two faults the edit sequences found, each on the smallest project that shows it.
class EngineInMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.make_directories("/p/layouts");
    files_.make_directories("/p/static");
    files_.write("/p/config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"static\"]");
    files_.write("/p/layouts/page.layout", "<{ page.data.title }>");
    files_.write("/p/static/s.css", "body{}");
    files_.write("/p/index.epellum", page("Home"));
  }
  static std::string page(const std::string& title) {
    return "\"title\" >~< \"" + title + "\" \"layout\" >~< \"page\" \"description\" >~< \"D\"(^-^)body";
  }
  std::string fresh_state(const std::map<std::string, std::string>& buffers = {}) {
    SiteModel fresh(std::string("/p"), SiteModel::Mode::Preview, files_);
    for (const auto& [path, bytes] : buffers) fresh.set_buffer(path, bytes);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    return state_of(fresh, files_);
  }
  MemoryFiles files_;
};

// Out of descriptors while the copied folder is listed: the copy words that failure by a fixed text, and
// the verdict must still be known to rest on a passing failure, so the next refresh tries again.
TEST_F(EngineInMemory, APassingFailureListingACopiedFolderIsTriedAgain) {
  class ListingFails final : public FilesOver {
   public:
    explicit ListingFails(FileSource& below) : FilesOver(below) {}
    fs::SourceResult<std::vector<fs::DirectoryEntry>> entries(std::string_view path, bool follow_link) override {
      // The copy lists the folder as the root of its listing, following a link there; the content walk
      // lists it as an entry below the project, without.
      if (failing && follow_link && path == "/p/static") return fail(fs::SourceFailure{EMFILE, os_error_text(EMFILE)});
      return below().entries(path, follow_link);
    }
    bool failing = true;
  } files(files_);
  SiteModel model(std::string("/p"), SiteModel::Mode::Preview, files);
  model.refresh(ChangeSet{true, true, {}, {}});
  ASSERT_TRUE(model.failure());
  EXPECT_EQ(model.failure()->display(), "Filesystem error: \"Io error. Look inside err_kind for more details.\"");
  EXPECT_TRUE(model.needs_retry());
  files.failing = false;
  model.refresh(ChangeSet{});
  EXPECT_EQ(state_of(model, files_), fresh_state());
}

// A page saved for the first time under an editor's buffer was a page all along, but a link naming it
// from another folder (which nothing lists again) comes to life only now: the walk is made again.
TEST_F(EngineInMemory, APageSavedUnderItsBufferBringsALinkToItToLife) {
  files_.make_directories("/p/other");
  files_.symlink("../b.epellum", "/p/other/a.epellum");
  SiteModel model(std::string("/p"), SiteModel::Mode::Preview, files_);
  model.set_buffer("/p/b.epellum", page("B"));
  model.refresh(ChangeSet{true, true, {}, {}});
  ASSERT_EQ(state_of(model, files_).find("other/a/index.html"), std::string::npos);
  files_.write("/p/b.epellum", page("B"));
  model.refresh(ChangeSet{false, false, {"/p/b.epellum"}, {"/p/b.epellum"}});
  const std::string state = state_of(model, files_);
  EXPECT_NE(state.find("other/a/index.html=<B>"), std::string::npos) << state;
  EXPECT_EQ(state, fresh_state({{"/p/b.epellum", page("B")}}));
}

// While the listings fail, every page of them that fails to read is known at once (the language server
// and --check show them all), whichever of them the folder lists first; through a listing made anew and
// through pages updated in place, and a mended page leaves the others.
TEST_F(EngineInMemory, EveryListedPageThatFailsToReadIsAFailure) {
  files_.write("/p/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\", \"notes\"]");
  files_.make_directories("/p/posts");
  files_.make_directories("/p/notes");
  for (const char* name : {"a", "b", "c"}) files_.write(std::string("/p/posts/") + name + ".epellum", page(name));
  files_.write("/p/notes/n.epellum", page("n"));
  const std::string broken = "\"title\" >~< 5";
  const auto failing = [](const SiteModel& model) {
    std::vector<std::string> files;
    for (const BuildFailure& failure : model.failures()) files.push_back(failure.file);
    std::sort(files.begin() + (files.empty() ? 0 : 1), files.end());
    return files;
  };
  SiteModel model(std::string("/p"), SiteModel::Mode::Preview, files_);
  model.refresh(ChangeSet{true, true, {}, {}});
  ASSERT_FALSE(model.failure());

  // In place: the pages changed are read again, in their listing's order.
  files_.write("/p/posts/a.epellum", broken);
  files_.write("/p/posts/c.epellum", broken);
  files_.write("/p/notes/n.epellum", broken);
  model.refresh(ChangeSet{false, false, {"/p/posts/c.epellum", "/p/notes/n.epellum", "/p/posts/a.epellum"}, {}});
  EXPECT_EQ(failing(model), (std::vector<std::string>{"/p/posts/a.epellum", "/p/notes/n.epellum", "/p/posts/c.epellum"}));

  // Anew (nothing known): the same set.
  model.refresh(ChangeSet{true, true, {}, {}});
  EXPECT_EQ(failing(model), (std::vector<std::string>{"/p/posts/a.epellum", "/p/notes/n.epellum", "/p/posts/c.epellum"}));
  SiteModel fresh(std::string("/p"), SiteModel::Mode::Preview, files_);
  fresh.refresh(ChangeSet{true, true, {}, {}});
  EXPECT_EQ(failing(fresh), failing(model));

  // One mended: the others still fail.
  files_.write("/p/posts/a.epellum", page("a"));
  model.refresh(ChangeSet{false, false, {"/p/posts/a.epellum"}, {}});
  EXPECT_EQ(failing(model), (std::vector<std::string>{"/p/posts/c.epellum", "/p/notes/n.epellum"}));
  EXPECT_EQ(state_of(model, files_), fresh_state());
}

}  // namespace
}  // namespace tarnel::site::testing
