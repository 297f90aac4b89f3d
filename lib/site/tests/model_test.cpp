// Refreshing a site model after edits gives what a fresh build of the edited project gives, while
// reading and rendering only what the edits can affect.
#include "tarnel/site/model.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <functional>
#include <map>
#include <variant>

#include "model_state.h"
#include "project_dir.h"

namespace tarnel::site {
namespace {

using testing::kFront;
namespace stdfs = std::filesystem;

struct Write {
  const char* path;
  std::string bytes;
};
struct Remove {
  const char* path;
};
// A save through a temporary file: `from` renamed over (or to) `to`.
struct Rename {
  const char* from;
  const char* to;
};
using Edit = std::variant<Write, Remove, Rename>;

struct Step {
  std::vector<Edit> edits;
  std::size_t rendered;  // pages the refresh should render; -1 for "any"
};

struct RefreshCase {
  const char* name;
  std::vector<Step> steps;
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Three posts listed by the front page; the posts' layout reads neither the listings nor the data.
const std::initializer_list<std::pair<const char*, std::string>> kSite = {
    {"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"]"},
    {"site/layouts/home.layout", "{{ for p in site.iter_content.posts }}[{ p.data.title }]{{ endfor }}"},
    {"site/layouts/page.layout", "<{ page.data.title }:{ page.content }>"},
    {"site/layouts/menu.layout", "{{ for l in data.menu.items }}{ l.name }{{ endfor }}|{ page.url }"},
    {"site/data/menu.vkd", "\"items\" >~< [| \"name\" >~< \"Home\" |]"},
    {"site/index.epellum", "\"title\" >~< \"Home\" \"layout\" >~< \"home\" \"description\" >~< \"D\""},
    {"site/about.epellum", "\"title\" >~< \"About\" \"layout\" >~< \"menu\" \"description\" >~< \"D\""},
    {"site/posts/a.epellum", std::string(kFront) + "(^-^)A"},
    {"site/posts/b.epellum", std::string(kFront) + "(^-^)B"},
    {"site/posts/c.epellum", std::string(kFront) + "(^-^)C"},
};

std::string post(const char* title, const char* body) {
  return std::string("\"title\" >~< \"") + title + "\" \"layout\" >~< \"page\" \"description\" >~< \"D\"(^-^)" + body;
}

const RefreshCase kRefreshCases[] = {
    {"APostsBodyRendersThePostAndTheListingPage", {{{Write{"site/posts/a.epellum", post("T", "New A")}}, 2}}},
    {"APostsTitleReachesTheListing", {{{Write{"site/posts/b.epellum", post("Renamed", "B")}}, 2}}},
    {"ALayoutRendersItsPagesOnly", {{{Write{"site/layouts/page.layout", "(( { page.url } ))"}}, 3}}},
    {"ADataFileRendersThePagesThatReadData", {{{Write{"site/data/menu.vkd", "\"items\" >~< [| \"name\" >~< \"X\" |]"}}, 1}}},
    {"APageThatBreaksAndIsRepaired",
     {{{Write{"site/posts/b.epellum", "\"title\" >~< 5"}}, kAny}, {{Write{"site/posts/b.epellum", post("B", "ok")}}, kAny}}},
    {"ALayoutThatGoesAndComesBack",
     {{{Remove{"site/layouts/page.layout"}}, kAny}, {{Write{"site/layouts/page.layout", "again"}}, kAny}}},
    {"ALayoutThatNoLongerCompiles",
     {{{Write{"site/layouts/menu.layout", "{{ if }}"}}, kAny}, {{Write{"site/layouts/menu.layout", "fine"}}, kAny}}},
    {"AConfigurationThatStopsListing",
     {{{Write{"site/config.vkd", "\"dist_dir\" >~< \"out\""}}, kAny},
      {{Write{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"]"}}, kAny}}},
    {"AnotherOutputDirectoryMovesEveryPage",
     {{{Write{"site/config.vkd", "\"dist_dir\" >~< \"public\" \"iter_content\" >~< [\"posts\"]"}}, kAny}}},
    {"ASaveThroughATemporaryFile",
     {{{Write{"site/posts/.a.tmp", post("Saved", "A")}, Rename{"site/posts/.a.tmp", "site/posts/a.epellum"}}, 2},
      {{Write{"site/posts/x.tmp", post("New", "X")}, Rename{"site/posts/x.tmp", "site/posts/x.epellum"}}, kAny},
      {{Write{"site/layouts/page.tmp", "[{ page.url }]"}, Rename{"site/layouts/page.tmp", "site/layouts/page.layout"}},
       kAny}}},
    {"PagesThatComeAndGo",
     {{{Write{"site/posts/d.epellum", post("D", "D")}, Remove{"site/posts/a.epellum"}}, kAny},
      {{Write{"site/deep/er/e.epellum", post("E", "E")}}, kAny}}},
    {"AFileWithoutExtensionInTheListedDirectory",
     {{{Write{"site/posts/README", "x"}}, kAny}, {{Remove{"site/posts/README"}}, kAny}}},
    {"AnEmptiedDataDirectory",
     {{{Remove{"site/data/menu.vkd"}, Write{"site/data/notes.txt", "x"}}, kAny},
      {{Write{"site/data/menu.vkd", "\"items\" >~< []"}}, kAny}}},
    {"ABrokenConfiguration",
     {{{Write{"site/config.vkd", "\"dist_dir\" >~< 1"}}, kAny},
      {{Write{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\"]"}}, kAny}}},
};

class Refresh : public testing::ProjectDir, public ::testing::WithParamInterface<RefreshCase> {
 protected:
  static std::string state_of(const SiteModel& model) { return testing::state_of(model); }
  std::string fresh_state() const {
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    return state_of(fresh);
  }
  // Makes the edits and says what changed as the watcher would: a file created or removed as a change of
  // structure, or (`files_only`) as an entry the model judges, unless a folder came with it.
  ChangeSet apply(const std::vector<Edit>& edits, bool files_only = false) const {
    ChangeSet changes;
    const auto entry = [&](const std::string& path) {
      changes.files.push_back(at(path));
      if (files_only && stdfs::is_directory(stdfs::path(at(path)).parent_path())) {
        changes.entries.push_back(at(path));
      } else {
        changes.structure = true;
      }
    };
    for (const Edit& edit : edits) {
      if (const auto* w = std::get_if<Write>(&edit)) {
        const bool existed = stdfs::exists(at(w->path));
        if (!existed) entry(w->path);
        write(w->path, w->bytes);
        if (existed) changes.files.push_back(at(w->path));
      } else if (const auto* r = std::get_if<Remove>(&edit)) {
        entry(r->path);
        stdfs::remove(at(r->path));
      } else {
        const auto& m = std::get<Rename>(edit);
        entry(m.from);
        entry(m.to);
        stdfs::rename(at(m.from), at(m.to));
      }
    }
    return changes;
  }
};

TEST_P(Refresh, EqualsAFreshBuildAfterEveryStep) {
  write_all(kSite);
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  ASSERT_EQ(state_of(model), fresh_state());
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    model.refresh(apply(step.edits));
    EXPECT_EQ(state_of(model), fresh_state()) << "after step " << i;
    if (step.rendered != kAny) {
      EXPECT_EQ(model.rendered_count(), step.rendered) << "after step " << i;
    }
  }
}

// The same edits as the watcher names a file created, removed or renamed without a folder: the model
// lists the file's folder again to tell whether the walks and listings change.
TEST_P(Refresh, EqualsAFreshBuildWhenOnlyFilesAreNamed) {
  write_all(kSite);
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    model.refresh(apply(GetParam().steps[i].edits, true));
    EXPECT_EQ(state_of(model), fresh_state()) << "after step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refresh, ::testing::ValuesIn(kRefreshCases),
                         [](const ::testing::TestParamInfo<RefreshCase>& test) { return std::string(test.param.name); });

std::string state_of_page(const SiteModel& model, const std::string& key) {
  const auto found = model.output().files.find(key);
  if (found == model.output().files.end() || !found->second.page) return "no page at " + key;
  std::string bytes;
  if (!model.site().render(model.site().pages()[*found->second.page], bytes).ok()) return "render failed";
  return bytes;
}

class KeptReads : public testing::ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    write_all(kSite);
  }
  // Gives the file back its earlier modification time, so size, time and inode look unchanged.
  void restore_time(const char* path, const struct stat& before) const {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, at(path).c_str(), times, 0), 0);
  }
};

TEST_F(KeptReads, AFileTheWatcherNamesIsReadAgainEvenWhenItsStampLooksTheSame) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  struct stat before {};
  ASSERT_EQ(::stat(at("site/posts/a.epellum").c_str(), &before), 0);
  write("site/posts/a.epellum", post("T", "Z"));  // as long as "A" was
  restore_time("site/posts/a.epellum", before);
  model.refresh(ChangeSet{false, false, {at("site/posts/a.epellum")}, {}});
  EXPECT_EQ(state_of_page(model, "posts/a/index.html"), "<T:<p>Z</p>>");
}

TEST_F(KeptReads, AChangedStampIsSeenWithoutTheWatcher) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  write("site/layouts/page.layout", "unannounced {{ if page }}{ page.url }{{ endif }}");
  model.refresh(ChangeSet{});
  EXPECT_EQ(state_of_page(model, "posts/b/index.html"), "unannounced /posts/b");
}

TEST_F(KeptReads, APageSavedThroughATemporaryFileLeavesTheOutputTreeAlone) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  const std::uint64_t before = model.output_version();
  write("site/posts/b.tmp", post("Saved", "Z"));
  stdfs::rename(at("site/posts/b.tmp"), at("site/posts/b.epellum"));
  const std::vector<std::string> named = {at("site/posts/b.tmp"), at("site/posts/b.epellum")};
  model.refresh(ChangeSet{false, false, named, named});
  EXPECT_EQ(state_of_page(model, "posts/b/index.html"), "<Saved:<p>Z</p>>");
  EXPECT_NE(state_of_page(model, "index.html").find("[Saved]"), std::string::npos);
  EXPECT_EQ(model.output_version(), before);
}

// tmpfs lists a directory in the order its entries were made, so a file saved as a new one (vim's way:
// the old one renamed to a backup, the new one written, the backup removed) moves in the listing: the
// iteration order changes though no name came or went.
class CreationOrderListing : public testing::ProjectDir {
 protected:
  void SetUp() override {
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
    std::string pattern = "/dev/shm/tarnel_site_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    write_all(kSite);
  }
  std::vector<std::string> listed(const char* directory) const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(at(directory))) names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(CreationOrderListing, ASaveThatReordersTheListingReordersThePagesThatListIt) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  const auto before = listed("site/posts");
  const std::string last = before[1];  // the middle one moves, whichever end new entries go to
  const std::string page = "site/posts/" + last;
  stdfs::rename(at(page), at(page + "~"));
  write(page, post("Saved", "Z"));
  stdfs::remove(at(page + "~"));
  if (listed("site/posts") == before) GTEST_SKIP() << "this file system keeps the order";
  const std::vector<std::string> named = {at(page), at(page + "~")};
  model.refresh(ChangeSet{false, false, named, named});
  SiteModel fresh(at("site"), SiteModel::Mode::Preview);
  fresh.refresh(ChangeSet{true, true, {}, {}});
  EXPECT_EQ(state_of_page(model, "index.html"), state_of_page(fresh, "index.html"));
}

// A first refresh after reading ahead in slices, as the preview's first build does: what changed while
// it read (named by the watcher) is read again, and the rest is not read twice.
TEST_F(KeptReads, AFirstRefreshAfterReadingAheadSeesTheChangesMadeMeanwhile) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  while (!model.read_ahead(1)) {
  }
  EXPECT_EQ(model.read_ahead_done(), 5u);
  write("site/posts/a.epellum", post("Meanwhile", "M"));
  write("site/posts/d.epellum", post("New", "N"));
  const std::vector<std::string> named = {at("site/posts/a.epellum"), at("site/posts/d.epellum")};
  model.refresh(ChangeSet{false, true, named, {at("site/posts/d.epellum")}});
  ASSERT_FALSE(model.failure());
  EXPECT_EQ(state_of_page(model, "posts/a/index.html"), "<Meanwhile:<p>M</p>>");
  EXPECT_EQ(state_of_page(model, "posts/d/index.html"), "<New:<p>N</p>>");
  EXPECT_EQ(model.site().pages().size(), 6u);
}

// Buffers an editor opens while the reading ahead goes on, or after it and before the first refresh:
// pages read already and not yet, a layout and the configuration all read as their buffers.
TEST_F(KeptReads, BuffersSetWhileReadingAheadAreWhatTheFirstRefreshSees) {
  std::vector<std::pair<std::string, std::string>> buffers = {
      {at("site/posts/a.epellum"), post("Buffered A", "a")},
      {at("site/posts/c.epellum"), post("Buffered C", "c")},
      {at("site/index.epellum"), "\"title\" >~< \"Buffered home\" \"layout\" >~< \"home\" \"description\" >~< \"D\""},
      {at("site/layouts/page.layout"), "({ page.data.title })"},
  };
  for (const std::size_t read_first : {0u, 1u, 3u, 100u, 1000u}) {
    // Last, the configuration too (read by the reading ahead at its start).
    if (read_first == 1000u) buffers.emplace_back(at("site/config.vkd"), "\"dist_dir\" >~< \"elsewhere\" \"iter_content\" >~< [\"posts\"]");
    SCOPED_TRACE(read_first);
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    for (const auto& [path, bytes] : buffers) fresh.set_buffer(path, bytes);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    ASSERT_FALSE(fresh.failure());
    SiteModel model(at("site"), SiteModel::Mode::Preview);
    for (std::size_t i = 0; i < read_first && !model.read_ahead(1); ++i) {
    }
    for (const auto& [path, bytes] : buffers) model.set_buffer(path, bytes);
    while (!model.read_ahead(1)) {
    }
    model.refresh(ChangeSet{false, true, {}, {}});
    EXPECT_EQ(testing::state_of(model), testing::state_of(fresh));
  }
}

// The first refresh lists the iterated folders from the reading ahead's walk, made before the
// configuration named them: what it lists, and where a listing refuses an entry, is what a refresh
// that walks for itself finds.
TEST_F(KeptReads, AFirstRefreshAfterReadingAheadListsTheFoldersAsAWalkOfItsOwn) {
  struct Shape {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    std::vector<const char*> directories;
  };
  const std::vector<Shape> shapes = {
      {"as they are", {}, {}},
      {"a folder inside the listed one", {{"site/posts/deeper/e.epellum", post("E", "e")}}, {}},
      {"an empty folder inside it", {}, {"site/posts/empty"}},
      {"a file without an extension", {{"site/posts/README", "r"}}, {}},
      {"a file of another kind", {{"site/posts/picture.svg", "<svg/>"}}, {}},
      {"a folder named like a page", {{"site/posts/f.epellum/g.epellum", post("G", "g")}}, {}},
      {"two listings, one nested in the other",
       {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\", \"posts/deeper\"]"},
        {"site/posts/deeper/e.epellum", post("E", "e")}},
       {}},
      {"a listed folder that is not there",
       {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\", \"gone\"]"}},
       {}},
      {"the project itself listed",
       {{"site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\".\"]"}},
       {}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    stdfs::remove_all(at("site"));
    write_all(kSite);
    for (const auto& [path, bytes] : shape.files) write(path, bytes);
    for (const char* directory : shape.directories) stdfs::create_directories(at(directory));
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    SiteModel model(at("site"), SiteModel::Mode::Preview);
    while (!model.read_ahead(2)) {
    }
    model.refresh(ChangeSet{false, true, {}, {}});
    EXPECT_EQ(testing::state_of(model), testing::state_of(fresh));
  }
}

// The indexes by path that later refreshes use, made a few entries at a time (resumed across pages and
// listings, an empty one among them) before a change: the listings still see the change.
TEST_F(KeptReads, IndexesMadeInSlicesServeTheNextRefresh) {
  write("site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"posts\", \"empty\", \"notes\"]");
  write("site/layouts/home.layout",
        "{{ for p in site.iter_content.posts }}[{ p.data.title }]{{ endfor }}"
        "{{ for p in site.iter_content.notes }}({ p.data.title }){{ endfor }}");
  stdfs::create_directories(at("site/notes"));
  stdfs::create_directories(at("site/empty"));
  const std::vector<const char*> listed = {"site/posts/a.epellum", "site/posts/b.epellum", "site/posts/c.epellum",
                                           "site/notes/x.epellum", "site/notes/y.epellum"};
  for (const std::size_t budget : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(budget);
    for (const char* page : listed) write(page, post("Before", "b"));
    SiteModel model(at("site"), SiteModel::Mode::Preview);
    model.refresh(ChangeSet{true, true, {}, {}});
    while (!model.make_indexes(budget)) {
    }
    // Every listed page changes, so an entry missing from the listings' index shows.
    std::vector<std::string> changed;
    for (const char* page : listed) {
      write(page, post(page, "a"));
      changed.push_back(at(page));
    }
    model.refresh(ChangeSet{false, false, changed, {}});
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    EXPECT_EQ(state_of_page(model, "index.html"), state_of_page(fresh, "index.html"));
  }
}

// Pages of ever new names made and removed beside a page that stays: the page keeps its input's id
// through every change of structure, the new names' inputs go with their files, and the table stays as
// large as the project.
TEST_F(KeptReads, AnInputKeepsItsIdWhileItsFileStaysAndGoesWithIt) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  while (!model.make_indexes(2)) {
  }
  const auto stays = model.input_id(at("site/posts/b.epellum"));
  ASSERT_TRUE(stays);
  EXPECT_EQ(model.input_id(at("site/./posts//b.epellum")), stays);
  EXPECT_TRUE(model.input_id(at("site/config.vkd")));
  EXPECT_TRUE(model.input_id(at("site/posts")));
  const std::size_t count = model.input_count();
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "site/posts/new" + std::to_string(i) + ".epellum";
    write(name.c_str(), post("New", "n"));
    model.refresh(ChangeSet{false, false, {at(name)}, {at(name)}});
    ASSERT_FALSE(model.failure());
    EXPECT_TRUE(model.input_id(at(name)));
    EXPECT_EQ(model.input_id(at("site/posts/b.epellum")), stays);
    stdfs::remove(at(name));
    model.refresh(ChangeSet{false, false, {at(name)}, {at(name)}});
    EXPECT_FALSE(model.input_id(at(name)));
    EXPECT_EQ(model.input_id(at("site/posts/b.epellum")), stays);
  }
  EXPECT_EQ(model.input_count(), count);
}

// A first refresh begun and begun again (a newer change) before it finished: the reading ahead is over
// once a refresh took it, so a caller that reads ahead until done before each begin goes on.
TEST_F(KeptReads, TheReadingAheadIsOverOnceARefreshTookIt) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  while (!model.read_ahead(2)) {
  }
  model.begin(ChangeSet{false, true, {}, {}});
  EXPECT_TRUE(model.read_ahead(1));
  write("site/posts/a.epellum", post("Again", "A"));
  model.begin(ChangeSet{false, false, {at("site/posts/a.epellum")}, {}});
  EXPECT_TRUE(model.read_ahead(1));
  while (!model.advance(1)) {
  }
  model.finish();
  ASSERT_FALSE(model.failure());
  EXPECT_EQ(state_of_page(model, "posts/a/index.html"), "<Again:<p>A</p>>");
}

// The reads ahead hold their files' inputs until the pages take them; a first refresh that stops before
// the pages (a data file fails), or takes another configuration, lets them go: a page removed later
// leaves no input behind.
TEST_F(KeptReads, ReadsAheadThatNoPageTakesLetTheirInputsGo) {
  const std::string data = read(at("site/data/menu.vkd"));
  const std::string config = read(at("site/config.vkd"));
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"a data file fails", "site/data/menu.vkd", "\"items\" >~< 5"},
      {"another configuration", "site/config.vkd", "\"dist_dir\" >~< \"elsewhere\" \"iter_content\" >~< [\"posts\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("site/posts/a.epellum", post("A", "a"));
    SiteModel model(at("site"), SiteModel::Mode::Preview);
    while (!model.read_ahead(2)) {
    }
    ASSERT_TRUE(model.input_id(at("site/posts/a.epellum")));
    write(c.file, c.bytes);
    model.refresh(ChangeSet{});  // told nothing: the walk read ahead is taken, and every stamp checked
    write("site/data/menu.vkd", data);
    model.refresh(ChangeSet{false, false, {at("site/data/menu.vkd")}, {}});
    ASSERT_FALSE(model.failure());
    stdfs::remove(at("site/posts/a.epellum"));
    model.refresh(ChangeSet{false, true, {at("site/posts/a.epellum")}, {}});
    ASSERT_FALSE(model.failure());
    EXPECT_FALSE(model.input_id(at("site/posts/a.epellum")));
    write("site/config.vkd", config);
  }
}

TEST_F(KeptReads, AFailingConfigurationEndsTheReadingAheadAndIsTheRefreshsFailure) {
  write("site/config.vkd", "\"dist_dir\" >~< 1");
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  EXPECT_TRUE(model.read_ahead(1));
  model.refresh(ChangeSet{false, true, {}, {}});
  ASSERT_TRUE(model.failure());
  EXPECT_EQ(model.failure()->file, at("site/config.vkd"));
}

// The disk, where a page saved while the refresh reads another file lands just before that read.
class SaveDuringRead final : public FilesOver {
 public:
  SaveDuringRead(std::string file, std::function<void()> save)
      : FilesOver(disk_files()), file_(std::move(file)), save_(std::move(save)) {}
  Status read(const std::string& path, std::string& out, std::optional<FileStamp>& stamp) override {
    if (path == file_ && save_) std::exchange(save_, {})();
    return below().read(path, out, stamp);
  }

 private:
  std::string file_;
  std::function<void()> save_;
};

// A refresh that walks the project sees an iterated folder at one moment: a page saved into it while
// the listed pages are read is in both the listing and the pages, or in neither (the watcher names it
// for the next refresh). Listing the folder apart from the walk put it among the pages only.
TEST_F(KeptReads, AnIteratedFolderIsSeenAtOneMomentByTheListingAndTheWalk) {
  for (const SiteModel::Mode mode : {SiteModel::Mode::Build, SiteModel::Mode::Preview}) {
    SCOPED_TRACE(mode == SiteModel::Mode::Build ? "build" : "preview");
    stdfs::remove_all(at("site/posts/d.epellum"));
    for (const char* name : {"a", "b", "c"}) write(std::string("site/posts/") + name + ".epellum", post(name, "x"));
    SaveDuringRead source(at("site/posts/a.epellum"), [this] { write("site/posts/d.epellum", post("Saved", "d")); });
    SiteModel model(at("site"), mode, source);
    model.refresh(ChangeSet{true, true, {}, {}});
    ASSERT_FALSE(model.failure()) << model.failure()->display();
    std::size_t posts = 0;
    bool saved_is_a_page = false;
    for (const PageInput& page : model.site().pages()) {
      if (page.source.find("/posts/") == std::string::npos) continue;
      ++posts;
      saved_is_a_page = saved_is_a_page || page.source.ends_with("d.epellum");
    }
    const auto& pages = model.site().pages();
    const auto home = std::find_if(pages.begin(), pages.end(),
                                   [](const PageInput& page) { return page.source.ends_with("site/index.epellum"); });
    ASSERT_NE(home, pages.end());
    std::string front;
    ASSERT_TRUE(model.site().render(*home, front).ok());
    EXPECT_EQ(front.find("[Saved]") != std::string::npos, saved_is_a_page) << front;
    EXPECT_EQ(static_cast<std::size_t>(std::count(front.begin(), front.end(), '[')), posts) << front;
  }
}

// A folder listed through a link is not walked into: its listed files are not pages. A page edited
// through it is updated in its listing in place, also after the listings were made again.
TEST_F(KeptReads, AFolderListedThroughALinkIsUpdatedInPlaceAfterBeingListedAgain) {
  write("site/config.vkd", "\"dist_dir\" >~< \"out\" \"iter_content\" >~< [\"linked\"]");
  write("site/layouts/home.layout", "{{ for p in site.iter_content.linked }}[{ p.data.title }]{{ endfor }}");
  stdfs::create_directory_symlink("posts", at("site/linked"));
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  const auto edit = [&](const char* name, const char* title, bool created) {
    write(std::string("site/posts/") + name, post(title, "x"));
    const std::vector<std::string> named = {at(std::string("site/posts/") + name),
                                            at(std::string("site/linked/") + name)};
    model.refresh(ChangeSet{false, created, named, {}});
    SiteModel fresh(at("site"), SiteModel::Mode::Preview);
    fresh.refresh(ChangeSet{true, true, {}, {}});
    EXPECT_EQ(state_of_page(model, "index.html"), state_of_page(fresh, "index.html")) << name << " " << title;
  };
  edit("a.epellum", "First", false);
  edit("a.epellum", "Relisted", true);  // the same walk: only the listings are made again
  edit("b.epellum", "Second", false);
  edit("d.epellum", "Created", true);
  edit("d.epellum", "Third", false);
}

TEST_F(KeptReads, NothingIsReadOrRenderedWhenNothingChanged) {
  SiteModel model(at("site"), SiteModel::Mode::Preview);
  model.refresh(ChangeSet{true, true, {}, {}});
  model.refresh(ChangeSet{});
  EXPECT_EQ(model.rendered_count(), 0u);
  EXPECT_TRUE(model.changed_pages().empty());
}

}  // namespace
}  // namespace tarnel::site

namespace tarnel::site {
namespace {

TEST(NormalPath, DropsDotsAndRepeatedSeparatorsAndKnowsWhenThereAreNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"site/a.epellum", "site/a.epellum"}, {"site/./a", "site/a"},   {"./site/a", "site/a"},
      {"site//a/", "site/a"},              {"/abs/./x/.", "/abs/x"}, {"site/../x", "site/../x"},
      {".", "."},                          {"./", "."},              {"/", "/"},
      {"a/.b/c.", "a/.b/c."},
  };
  for (const auto& [path, normal] : cases) {
    EXPECT_EQ(normal_path(path), normal) << path;
    EXPECT_EQ(is_normal_path(path), std::string(path) == normal) << path;
  }
}

}  // namespace
}  // namespace tarnel::site
