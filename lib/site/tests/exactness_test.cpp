// The model stays exact whatever happens between refreshes: refreshes that fail, notices that are lost
// or name another path of the same file, failures for passing reasons, rewrites that hide from the
// modification time, and unsaved buffers over the disk. After each refresh it shows what a fresh model
// on the same files shows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>

#include "model_state.h"
#include "project_dir.h"
#include "tarnel/os_error.h"
#include "tarnel/site/model.h"

namespace tarnel::site {
namespace {

using testing::kFront;
using testing::state_of;
namespace stdfs = std::filesystem;

std::string post(const char* title, const char* body) {
  return std::string("\"title\" >~< \"") + title + "\" \"layout\" >~< \"page\" \"description\" >~< \"D\"(^-^)" + body;
}

// Two listed posts, a page that reads the data files, a front page that lists the posts.
const std::initializer_list<std::pair<const char*, std::string>> kSite = {
    {"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"]"},
    {"site/layouts/home.layout", "{{ for p in site.iter_content.posts }}[{ p.data.title }]{{ endfor }}"},
    {"site/layouts/page.layout", "<{ page.data.title }:{ page.content }>"},
    {"site/layouts/menu.layout", "{{ for l in data.menu.items }}{ l.name }{{ endfor }}"},
    {"site/data/menu.vkd", "\"items\" >~< [| \"name\" >~< \"Home\" |]"},
    {"site/index.epellum", "\"title\" >~< \"Home\" \"layout\" >~< \"home\" \"description\" >~< \"D\""},
    {"site/about.epellum", "\"title\" >~< \"About\" \"layout\" >~< \"menu\" \"description\" >~< \"D\""},
    {"site/posts/a.epellum", std::string(kFront) + "(^-^)A"},
    {"site/posts/b.epellum", std::string(kFront) + "(^-^)B"},
};

// The disk, with reads that fail as told (a path's read fails with the error number set for it), a
// count of the reads of each path, and (`blind`) stamps that show no write, as when every write falls in
// one tick of a coarse clock and keeps the size: then only the notices tell.
class FaultyFiles final : public FilesOver {
 public:
  FaultyFiles() : FilesOver(disk_files()) {}
  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    ++reads[path];
    if (const auto found = failing.find(path); found != failing.end()) {
      stamp.reset();
      return fail(os_error_text(found->second));
    }
    auto read = disk_files().read(path, out, stamp);
    stamp = seen(stamp);
    return read;
  }
  std::optional<FileStamp> stamp(const std::string& path) override {
    ++stamps[path];
    return seen(disk_files().stamp(path));
  }

  std::map<std::string, int> failing;
  std::map<std::string, int> reads;
  std::map<std::string, int> stamps;
  bool blind = false;

 private:
  std::optional<FileStamp> seen(std::optional<FileStamp> stamp) const {
    if (blind && stamp) *stamp = FileStamp{fs::Stamp{stamp->file.device, stamp->file.inode}};
    return stamp;
  }
};

class Exactness : public testing::ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    write_all(kSite);
    model_ = std::make_unique<SiteModel>(at("site"), SiteModel::Mode::Preview, files_);
    model_->refresh(ChangeSet{true, true, {}, {}});
    ASSERT_FALSE(model_->failure());
  }
  std::string fresh_state() const {
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    return state_of(fresh);
  }
  // A refresh told that `paths` changed in place.
  void refresh_named(std::initializer_list<const char*> paths) {
    ChangeSet changes;
    for (const char* path : paths) changes.files.push_back(at(path));
    model_->refresh(changes);
  }
  void expect_fresh(const char* when) { EXPECT_EQ(state_of(*model_), fresh_state()) << when; }
  std::string page(const std::string& key) const {
    const auto found = model_->output().files.find(key);
    if (found == model_->output().files.end() || !found->second.page) return "no page at " + key;
    std::string bytes;
    EXPECT_TRUE(model_->site().render(model_->site().pages()[*found->second.page], bytes).ok());
    return bytes;
  }

  FaultyFiles files_;
  std::unique_ptr<SiteModel> model_;
};

// The iterated folder written otherwise than the walk writes its pages, notices that name each file in
// yet another way, and stamps that show no write: every read resting on a named file (a page and its
// listing's read, a layout, a data file, the configuration) is taken again, with the file's names made
// from the path each read was made with.
TEST_F(Exactness, NoticesInAnySpellingReachEveryReadOfTheFile) {
  write("site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts//\"]");
  write("site/layouts/home.layout", "{{ for p in site.iter_content.posts// }}[{ p.data.title }{ p.url }]{{ endfor }}");
  refresh_named({"site/config.vkd", "site/layouts/home.layout"});
  expect_fresh("with the folder written otherwise");
  ASSERT_FALSE(model_->failure()) << model_->failure()->display();
  EXPECT_EQ(page("index.html"), "[T/posts/b][T/posts/a]");
  files_.blind = true;
  struct Case {
    const char* file;
    const char* named;  // the path the notice gives
    std::string bytes;
  };
  const Case cases[] = {
      {"site/posts/a.epellum", "site//posts/./a.epellum", post("New A", "a")},
      {"site/posts/b.epellum", "site/./posts/b.epellum/", post("New B", "b")},
      {"site/layouts/page.layout", "site/layouts//page.layout", "<{ page.data.title }|{ page.url }>"},
      {"site/data/menu.vkd", "site/./data/menu.vkd", "\"items\" >~< [| \"name\" >~< \"Away\" |]"},
      {"site/config.vkd", "site//config.vkd", "\"dist_dir\" >~< \"out2\" \"iter_content\" >~< [\"posts//\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    write(c.file, c.bytes);
    ChangeSet changes;
    changes.files.push_back(at(c.named));
    model_->refresh(changes);
    expect_fresh("after the notice");
  }
}

// An edit that arrives while the site fails before its pages is not forgotten once the failure is
// repaired, wherever the refresh stopped: whether stamps show the edit or only the notice does.
TEST_F(Exactness, AnEditWhileARefreshFailsIsNotForgotten) {
  for (const bool blind : {false, true}) {
    SCOPED_TRACE(blind ? "blind stamps" : "stamps");
    files_.blind = blind;
    struct Case {
      const char* name;
      const char* broken;  // the file that breaks the refresh before the pages
      std::string bytes;
    };
    const Case cases[] = {
        {"a listed page", "site/posts/a.epellum", "\"layout\" >~< \"page\" \"description\" >~< \"D\"(^-^)A"},
        {"a data file", "site/data/menu.vkd", "\"items\" >~< 5"},
        {"the configuration", "site/config.vkd", "\"dist_dir\" >~< 1"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string before = read(at(c.broken));
      write(c.broken, c.bytes);
      refresh_named({c.broken});
      ASSERT_TRUE(model_->failure());
      write("site/posts/b.epellum", post("U", "B and a line"));
      write("site/layouts/page.layout", "<{ page.data.title }!{ page.content }>");
      refresh_named({"site/posts/b.epellum", "site/layouts/page.layout"});
      ASSERT_TRUE(model_->failure());
      write(c.broken, before);
      refresh_named({c.broken});
      expect_fresh("after the repair");
      EXPECT_EQ(page("posts/b/index.html"), "<U!<p>B and a line</p>>");
      // The listing changed while the refresh failed (its order is the folder's).
      EXPECT_NE(page("index.html").find("[U]"), std::string::npos) << page("index.html");
      write("site/posts/b.epellum", std::string(kFront) + "(^-^)B");
      write("site/layouts/page.layout", "<{ page.data.title }:{ page.content }>");
      refresh_named({"site/posts/b.epellum", "site/layouts/page.layout"});
    }
  }
}

// A listed page that fails to read as a page, and is mended, is updated in its listing in place: the
// other listed pages are neither read nor stamped, and the output tree stays, since no output path
// changed. Whatever came between, the model shows what a fresh one shows.
TEST_F(Exactness, AListedPageThatFailsAndIsMendedIsUpdatedInPlace) {
  const std::string mended = std::string(kFront) + "(^-^)A";
  const std::string broken = mended + "(";
  const std::uint64_t output = model_->output_version();
  files_.stamps.clear();
  files_.reads.clear();
  for (int round = 0; round < 2; ++round) {
    write("site/posts/a.epellum", broken);
    refresh_named({"site/posts/a.epellum"});
    ASSERT_TRUE(model_->failure());
    EXPECT_EQ(model_->failure()->file, at("site/posts/a.epellum"));
    expect_fresh("failing");
    write("site/posts/a.epellum", mended);
    refresh_named({"site/posts/a.epellum"});
    ASSERT_FALSE(model_->failure());
    expect_fresh("mended");
  }
  EXPECT_EQ(files_.stamps[at("site/posts/b.epellum")], 0);
  EXPECT_EQ(files_.reads[at("site/posts/b.epellum")], 0);
  EXPECT_EQ(model_->output_version(), output);
  EXPECT_EQ(page("index.html"), "[T][T]");

  // Mended with other bytes: the listing's value changed, and the front page shows it.
  write("site/posts/a.epellum", broken);
  refresh_named({"site/posts/a.epellum"});
  write("site/posts/a.epellum", post("New", "A"));
  refresh_named({"site/posts/a.epellum"});
  expect_fresh("mended otherwise");
  EXPECT_NE(page("index.html").find("[New]"), std::string::npos);

  // Removed while it fails: the folder lists without it.
  write("site/posts/a.epellum", broken);
  refresh_named({"site/posts/a.epellum"});
  stdfs::remove(at("site/posts/a.epellum"));
  model_->refresh(ChangeSet{false, false, {at("site/posts/a.epellum")}, {at("site/posts/a.epellum")}});
  ASSERT_FALSE(model_->failure());
  expect_fresh("removed while failing");
  EXPECT_NE(model_->output_version(), output);
}

// A listing that changed in a refresh that then failed (at a data file, after the listings) still
// brings the pages that list it up to date once the failure is repaired: here the listed folder goes, so
// the front page's layout no longer finds it.
TEST_F(Exactness, AListingChangedInAFailingRefreshRendersItsPagesAfterTheRepair) {
  const std::string data = read(at("site/data/menu.vkd"));
  stdfs::remove_all(at("site/posts"));
  write("site/data/menu.vkd", "\"items\" >~< 5");
  model_->refresh(ChangeSet{false, true, {at("site/posts"), at("site/data/menu.vkd")}, {}});
  ASSERT_TRUE(model_->failure());
  write("site/data/menu.vkd", data);
  refresh_named({"site/data/menu.vkd"});
  ASSERT_TRUE(model_->failure());
  EXPECT_EQ(model_->failure()->file, at("site/layouts/home.layout"));
  expect_fresh("after the repair");
}

// A folder moved back over the place of another names only itself: the files that came with it are read
// again all the same.
TEST_F(Exactness, AFileThatCameWithAMovedFolderIsReadAgain) {
  write("site/notes/n.epellum", post("N", "first"));
  model_->refresh(ChangeSet{false, true, {at("site/notes")}, {}});
  ASSERT_EQ(page("notes/n/index.html"), "<N:<p>first</p>>");
  stdfs::rename(at("site/notes"), at("site/stash"));
  write("site/notes/n.epellum", post("N", "second"));
  model_->refresh(ChangeSet{false, true, {at("site/notes"), at("site/stash"), at("site/notes/n.epellum")}, {}});
  ASSERT_EQ(page("notes/n/index.html"), "<N:<p>second</p>>");
  stdfs::remove_all(at("site/notes"));
  stdfs::rename(at("site/stash"), at("site/notes"));
  model_->refresh(ChangeSet{false, true, {at("site/notes"), at("site/stash")}, {}});
  EXPECT_EQ(page("notes/n/index.html"), "<N:<p>first</p>>");
  expect_fresh("after the move");
}

// A page or data file that is a link to another file of the project changes with that file, whether it
// is written in place or saved as a new file renamed over the old one.
TEST_F(Exactness, ALinkChangesWithTheFileItNames) {
  stdfs::create_symlink("posts/a.epellum", at("site/alias.epellum"));
  write("site/menu-source.vkd", "\"items\" >~< [| \"name\" >~< \"Linked\" |]");
  stdfs::remove(at("site/data/menu.vkd"));
  stdfs::create_symlink("../menu-source.vkd", at("site/data/menu.vkd"));
  model_->refresh(ChangeSet{false, true, {at("site/alias.epellum"), at("site/data/menu.vkd")}, {}});
  ASSERT_EQ(page("alias/index.html"), "<T:<p>A</p>>");
  ASSERT_EQ(page("about/index.html"), "Linked");

  write("site/posts/a.epellum", post("T", "in place"));
  write("site/menu-source.vkd", "\"items\" >~< [| \"name\" >~< \"Edited\" |]");
  refresh_named({"site/posts/a.epellum", "site/menu-source.vkd"});
  EXPECT_EQ(page("alias/index.html"), "<T:<p>in place</p>>");
  EXPECT_EQ(page("about/index.html"), "Edited");

  write("site/posts/a.tmp", post("T", "renamed over"));
  stdfs::rename(at("site/posts/a.tmp"), at("site/posts/a.epellum"));
  const std::vector<std::string> named = {at("site/posts/a.tmp"), at("site/posts/a.epellum")};
  model_->refresh(ChangeSet{false, false, named, named});
  EXPECT_EQ(page("alias/index.html"), "<T:<p>renamed over</p>>");
  expect_fresh("after the save");

  // The named file never read well as itself (an unsaved buffer breaks it) while the link reads its
  // bytes on the disk: the link still follows it.
  model_->set_buffer(at("site/c.epellum"), "\"title\" >~< 5");
  write("site/c.epellum", post("C", "on disk"));
  stdfs::create_symlink("c.epellum", at("site/c-alias.epellum"));
  model_->refresh(ChangeSet{false, true, {at("site/c.epellum"), at("site/c-alias.epellum")}, {}});
  ASSERT_EQ(page("c-alias/index.html"), "no page at c-alias/index.html");  // the site fails at c
  write("site/c.tmp", post("C", "saved"));
  stdfs::rename(at("site/c.tmp"), at("site/c.epellum"));
  const std::vector<std::string> saved = {at("site/c.tmp"), at("site/c.epellum")};
  model_->refresh(ChangeSet{false, false, saved, saved});
  model_->clear_buffer(at("site/c.epellum"));
  model_->refresh(ChangeSet{});
  EXPECT_EQ(page("c-alias/index.html"), "<C:<p>saved</p>>");
}

// "Too many open files" while a page is read fails the refresh for a passing reason: the model says so,
// and the next refresh reads the page again although nothing named it or changed its stamp.
TEST_F(Exactness, AFailureForAPassingReasonIsTriedAgain) {
  for (const int error : {EMFILE, ENFILE, ENOMEM, EAGAIN}) {
    SCOPED_TRACE(error);
    for (const char* broken : {"site/about.epellum", "site/posts/a.epellum", "site/layouts/page.layout"}) {
      SCOPED_TRACE(broken);
      write(broken, read(at(broken)) + " ");
      files_.failing[at(broken)] = error;
      refresh_named({broken});
      ASSERT_TRUE(model_->failure());
      EXPECT_TRUE(model_->needs_retry());
      files_.failing.clear();
      model_->refresh(ChangeSet{});
      EXPECT_FALSE(model_->needs_retry());
      expect_fresh("after the retry");
    }
  }
  // A failure that says something about the project is no reason to try again.
  write("site/about.epellum", "\"title\" >~< 5");
  refresh_named({"site/about.epellum"});
  ASSERT_TRUE(model_->failure());
  EXPECT_FALSE(model_->needs_retry());
}

// With nothing known about what changed (a lost queue of notices, polling), every stamp is checked: the
// files whose stamp changed are read again, including a same-size rewrite whose modification time was
// set back, and no other file is read.
TEST_F(Exactness, ACheckOfEveryStampReadsWhatChangedAndNothingElse) {
  files_.reads.clear();
  model_->refresh(ChangeSet{true, false, {}, {}});
  EXPECT_TRUE(files_.reads.empty());
  EXPECT_EQ(model_->rendered_count(), 0u);

  write("site/about.epellum", "\"title\" >~< \"Other\" \"layout\" >~< \"menu\" \"description\" >~< \"D\"");
  struct stat before {};
  ASSERT_EQ(::stat(at("site/posts/b.epellum").c_str(), &before), 0);
  write("site/posts/b.epellum", std::string(kFront) + "(^-^)Z");  // as long as "B" was
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("site/posts/b.epellum").c_str(), times, 0), 0);
  files_.reads.clear();
  model_->refresh(ChangeSet{true, false, {}, {}});
  expect_fresh("after the check");
  EXPECT_EQ(page("posts/b/index.html"), "<T:<p>Z</p>>");
  const std::map<std::string, int> expected = {{at("site/about.epellum"), 1}, {at("site/posts/b.epellum"), 1}};
  EXPECT_EQ(files_.reads, expected);
}

// An unsaved buffer replaces a file's bytes for the model only: the verdict follows the buffer, and the
// disk's again once it is cleared; the disk is never written.
TEST_F(Exactness, ABufferReplacesTheFilesBytesUntilCleared) {
  const std::string on_disk = read(at("site/posts/a.epellum"));
  model_->set_buffer(at("site/posts/a.epellum"), "\"title\" >~< 5");
  model_->refresh(ChangeSet{});
  ASSERT_TRUE(model_->failure());
  EXPECT_EQ(model_->failure()->file, at("site/posts/a.epellum"));

  model_->set_buffer(at("site/./posts/a.epellum"), post("Buffered", "unsaved"));
  model_->refresh(ChangeSet{});
  ASSERT_FALSE(model_->failure());
  EXPECT_EQ(page("posts/a/index.html"), "<Buffered:<p>unsaved</p>>");
  EXPECT_NE(page("index.html").find("[Buffered]"), std::string::npos);

  model_->set_buffer(at("site/layouts/page.layout"), "({ page.url })");
  model_->refresh(ChangeSet{});
  EXPECT_EQ(page("posts/b/index.html"), "(/posts/b)");

  model_->clear_buffer(at("site/posts/a.epellum"));
  model_->clear_buffer(at("site/layouts/page.layout"));
  model_->refresh(ChangeSet{});
  expect_fresh("after clearing");
  EXPECT_EQ(read(at("site/posts/a.epellum")), on_disk);

  // A buffer set while a refresh is under way is read by the next one.
  model_->begin(ChangeSet{false, false, {at("site/posts/b.epellum")}, {}});
  model_->set_buffer(at("site/about.epellum"), "\"title\" >~< \"Later\" \"layout\" >~< \"page\" \"description\" >~< \"D\"");
  while (!model_->advance(1)) {
  }
  model_->finish();
  model_->refresh(ChangeSet{});
  EXPECT_EQ(page("about/index.html"), "<Later:>");
}

}  // namespace
}  // namespace tarnel::site
