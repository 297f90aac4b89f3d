// What the preview answers for each address, from a small project, without sockets.
#include "tarnel/serve/preview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tarnel/os_error.h"

namespace tarnel::serve {
namespace {

namespace stdfs = std::filesystem;

// A two-page project on disk and a preview that has built it once. Tests edit the files through
// write() and then name the edited paths to the preview in a ChangeSet.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "tarnel_serve_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    write("config.vkd", "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"static\"]");
    write("layouts/page.layout", "<p>{ page.data.title }</p>");
    write("index.epellum", page("Home"));
    write("posts/a.epellum", page("A <&>"));
    write("static/site.css", "body{}");
    write("static/index.html", "copied");
    preview_ = std::make_unique<Preview>(root_);
    // With both flags set and no path named, this is the first build. It counts as generation 1,
    // so the first refresh inside a test reports generation 2.
    preview_->refresh(site::ChangeSet{true, true, {}, {}});
  }
  void TearDown() override { stdfs::remove_all(root_); }

  static std::string page(const std::string& title) {
    return "\"title\" >~< \"" + title + "\" \"layout\" >~< \"page\" \"description\" >~< \"D\"";
  }
  void write(const std::string& relative, const std::string& bytes) const {
    stdfs::create_directories(stdfs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative, std::ios::trunc) << bytes;
  }
  // Names one file as edited, by its full path, with both flags off. The new bytes must be on disk
  // before this call.
  void refresh_after(const std::string& relative) {
    preview_->refresh(site::ChangeSet{false, false, {root_ + "/" + relative}, {}});
  }
  // A failed ASSERT returns without a value, which a function returning a Response cannot do, so
  // this uses EXPECT. Pass only targets that decode_target accepts.
  Response get(const std::string& target) {
    auto decoded = decode_target(target);
    EXPECT_TRUE(decoded.ok()) << target;
    return preview_->respond(*decoded);
  }

  std::string root_;
  // Held by pointer because the preview takes the root's path, which is known only once SetUp has
  // made the folder.
  std::unique_ptr<Preview> preview_;
};

TEST_F(PreviewTest, ServesEveryPageAtItsThreeAddressesWithTheReloadScript) {
  const std::string suffix(kReloadSuffix);
  for (const char* address : {"/posts/a", "/posts/a/", "/posts/a/index.html"}) {
    const Response response = get(address);
    EXPECT_EQ(response.status, 200u) << address;
    EXPECT_EQ(response.content_type, "text/html; charset=utf-8") << address;
    // The title comes out with its "<&>" as written, and the script is appended after the page's
    // last byte. Comparing the whole body shows that nothing else was added.
    EXPECT_EQ(response.body, "<p>A <&></p>" + suffix) << address;
  }
  EXPECT_EQ(get("/").body, "<p>Home</p>" + suffix);
  EXPECT_EQ(get("/index.html").body, "<p>Home</p>" + suffix);
}

TEST_F(PreviewTest, ServesCopiedFilesAsTheyAreAndNothingElse) {
  const Response css = get("/static/site.css");
  EXPECT_EQ(css.status, 200u);
  EXPECT_EQ(css.content_type, "text/css; charset=utf-8");
  EXPECT_EQ(css.body, "body{}");
  // A copied HTML file is a file, not a page: no script, and its directory is no page address.
  EXPECT_EQ(get("/static/index.html").body, "copied");
  // Folders without a page of their own, an unknown page, source files and the output folder's own
  // path are all unknown addresses: "/out/index.html" is where a page would be written, not where
  // it is served.
  for (const char* address : {"/static", "/static/", "/posts", "/posts/", "/posts/b", "/config.vkd", "/out/index.html",
                              "/posts/a.epellum", "/index.epellum"}) {
    EXPECT_EQ(get(address).status, 404u) << address;
  }
}

TEST_F(PreviewTest, AProjectThatDoesNotBuildShowsTheBuildsErrorAndWhereItCameFrom) {
  write("layouts/page.layout", "<p>{{ if }}</p>");
  refresh_after("layouts/page.layout");
  ASSERT_TRUE(preview_->failure().has_value());
  const std::string text = preview_->failure()->display();
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(text.rfind("Templating error: \"Failed to parse the template (line 1, column 6)", 0), 0u) << text;

  const Response page = get("/posts/a");
  EXPECT_EQ(page.status, 500u);
  EXPECT_NE(page.body.find("<pre id=\"tarnel-error\">" + html_escape(text) + "</pre>"), std::string::npos);
  // The "if" is the seventh character of the layout's only line, which is the 1:7 given here,
  // while the message itself says column 6.
  EXPECT_NE(page.body.find(root_ + "/layouts/page.layout:1:7"), std::string::npos);
  EXPECT_TRUE(page.body.ends_with(kReloadSuffix));
  // While the build fails, addresses that have no page answer 500 as well, not 404, so the error
  // shows wherever the browser happens to be.
  for (const char* address : {"/", "/nowhere/", "/x.html"}) EXPECT_EQ(get(address).status, 500u) << address;

  const Response css = get("/static/site.css");
  // A stylesheet cannot show an HTML error page, so a file address gets 503 and the bare error
  // text with a line break, without the script.
  EXPECT_EQ(css.status, 503u);
  EXPECT_EQ(css.body, text + "\n");
  // A failed refresh still advances the generation, and no page counts as built while the error
  // stands.
  EXPECT_EQ(preview_->sync_json(), "{\"generation\":2,\"pages\":0,\"error\":" + json_string(text) + "}");

  write("layouts/page.layout", "<b>{ page.data.title }</b>");
  refresh_after("layouts/page.layout");
  EXPECT_FALSE(preview_->failure().has_value());
  EXPECT_EQ(get("/posts/a").status, 200u);
  // The two pages are index.epellum and posts/a.epellum; the copied static/index.html is not
  // counted.
  EXPECT_EQ(preview_->sync_json(), "{\"generation\":3,\"pages\":2,\"error\":null}");
}

TEST_F(PreviewTest, ThePageVersionChangesWithItsBytesOnly) {
  const Target a{"posts/a", false};
  const Target home{"", true};
  const auto a_before = preview_->version(a);
  const auto home_before = preview_->version(home);
  // 0 is the version of an address without a page, as the last check here shows, so a page that
  // exists must have another value.
  EXPECT_NE(a_before, 0u);
  write("posts/a.epellum", page("A again"));
  refresh_after("posts/a.epellum");
  EXPECT_NE(preview_->version(a), a_before);
  EXPECT_EQ(preview_->version(home), home_before);
  EXPECT_EQ(preview_->version(Target{"posts/gone", false}), 0u);
}

TEST_F(PreviewTest, APageInViewDatesItsChangeFromWhenItWasDoneNotFromTheEndOfTheRefresh) {
  // The live-reload script reloads a document that loaded before its page last changed. A document that
  // loaded after the page in view was done holds its new bytes, however long the rest of the refresh took:
  // after an edit of the page, and after one of the configuration, which lays out the output anew.
  const auto now_us = [] {
    // Read from the preview's own clock, so the values can be compared with changed_at.
    const auto since_epoch = Preview::Clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  };
  const auto config = [](const std::string& note) {
    return "\"dist_dir\" >~< \"out\" \"copy_files\" >~< [\"static\"] \"user_config\" >~< | \"note\" >~< \"" + note +
           "\" |";
  };
  // The edits build on each other in one project: the title "A again" from the first is still
  // there in the second, which adds the note "one", and the third changes only the note.
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    const char* shown;
  } edits[] = {
      {{{"posts/a.epellum", page("A again")}}, "<p>A again</p>"},
      {{{"config.vkd", config("one")}, {"layouts/page.layout", "<p>{ page.data.title } { site.config.user_config.note }</p>"}},
       "<p>A again one</p>"},
      {{{"config.vkd", config("two")}}, "<p>A again two</p>"},
  };
  const Target a{"posts/a", false};
  get("/posts/a");  // a page once asked for is watched for changes of its bytes
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.shown);
    // The pauses keep the moments apart, so that the comparisons at the end do not hang on two
    // readings of the clock being equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int64_t edited = now_us();
    site::ChangeSet changes;
    for (const auto& [file, bytes] : edit.files) {
      write(file, bytes);
      changes.files.push_back(root_ + "/" + file);
    }
    // The refresh is taken in its separate steps here: the page in view is named first, begin()
    // takes the changes, and advance_viewed() does that page ahead of the rest.
    preview_->set_viewed({a});
    preview_->begin(changes);
    preview_->advance_viewed();
    // The new bytes are already served at this point, before advance() and finish() have run.
    EXPECT_EQ(get("/posts/a").body, edit.shown + std::string(kReloadSuffix));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int64_t loaded = now_us();  // a document loads now, with the new bytes
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // advance() returns true once nothing is left to do. The rest of the refresh therefore ends
    // after the moment recorded in `loaded`.
    while (!preview_->advance(1)) {
    }
    preview_->finish();
    EXPECT_GE(preview_->changed_at(a), edited);
    // A time taken at the end of the refresh would fall at least 5 ms after `loaded` and fail
    // here, and a browser holding the new bytes would be told to reload for nothing.
    EXPECT_LT(preview_->changed_at(a), loaded);
  }
}

TEST_F(PreviewTest, ACopiedFileThatIsNoRegularFileIsRefusedAsTheBuildRefusesIt) {
  // Put in the place of a copied file after the refresh that listed it, each is answered at once.
  const std::string css = root_ + "/static/site.css";
  // No refresh runs between the swaps, so the preview still lists the path as a copied file and
  // has to notice its kind when asked. Reading a FIFO without a writer would block and /dev/zero
  // never ends, so treating either as a plain file would hang the test.
  const auto expect_refused = [&](const char* what) {
    const Response response = get("/static/site.css");
    EXPECT_EQ(response.status, 503u) << what;
    EXPECT_EQ(response.body, "Filesystem error: \"Path \\\"" + css + "\\\" is not a file!\"\n") << what;
  };
  stdfs::remove(css);
  ASSERT_EQ(::mkfifo(css.c_str(), 0600), 0);
  expect_refused("a FIFO");
  stdfs::remove(css);
  stdfs::create_symlink("/dev/zero", css);
  expect_refused("a link to /dev/zero");
  stdfs::remove(css);
  stdfs::create_directory(css);
  expect_refused("a folder");
  stdfs::remove(css);
  write("static/site.css", "body{color:red}");
  // The refusal is not remembered: once a regular file is back, its new bytes are served without a
  // refresh.
  EXPECT_EQ(get("/static/site.css").body, "body{color:red}");
}

TEST_F(PreviewTest, TellsWhichCopiedFilesARefreshChanged) {
  // The first refresh after the first build: nothing was served that could have changed before.
  write("static/site.css", "body{color:red}");
  refresh_after("static/site.css");
  EXPECT_EQ(preview_->changed_files(), std::vector<std::string>{"/static/site.css"});
  refresh_after("posts/a.epellum");
  // The list covers the last refresh only, so a refresh for a page's source empties it of the
  // stylesheet named before.
  EXPECT_EQ(preview_->changed_files(), std::vector<std::string>{});
  // One that appears, and the layout of the output redone.
  write("static/img/new.png", "png");
  // The file did not exist at the first build. It is named in both lists, with both flags off, and
  // is reported although nothing was served at its address before.
  preview_->refresh(site::ChangeSet{false, false, {root_ + "/static/img/new.png"}, {root_ + "/static/img/new.png"}});
  EXPECT_EQ(preview_->changed_files(), std::vector<std::string>{"/static/img/new.png"});
  stdfs::remove(root_ + "/static/img/new.png");
  write("static/index.html", "copied again");
  preview_->refresh(site::ChangeSet{false, true, {root_ + "/static/img/new.png", root_ + "/static/index.html"},
                                    {root_ + "/static/img/new.png"}});
  // A removed file counts as changed just like an edited one. The vectors are compared in order,
  // so "img/new.png" must come before "index.html".
  EXPECT_EQ(preview_->changed_files(), (std::vector<std::string>{"/static/img/new.png", "/static/index.html"}));
}

// A document of an address whose page went, or came back, is told that the address changed then.
TEST_F(PreviewTest, AnAddressWhosePageGoesOrComesBackChangesThen) {
  const auto now_ms = [] {
    const auto since_epoch = Preview::Clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  };
  const Target a{"posts/a", false};
  // The page goes, comes back and goes again, so both directions are tried, and the second removal
  // starts from a page that had already returned.
  for (const bool present : {false, true, false}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int64_t loaded = now_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (present) {
      write("posts/a.epellum", page("A"));
    } else {
      stdfs::remove(root_ + "/posts/a.epellum");
    }
    // The path is named even when the file is gone, and the second flag is set because the set of
    // pages changes, not just the bytes of one.
    preview_->refresh(site::ChangeSet{false, true, {root_ + "/posts/a.epellum"}, {}});
    EXPECT_EQ(get("/posts/a").status, present ? 200u : 404u);
    EXPECT_GT(preview_->changed_at(a), loaded) << present;
  }
}

// The disk, where reads fail with "Too many open files" while `failing` says so.
class OutOfDescriptors final : public site::FilesOver {
 public:
  OutOfDescriptors() : FilesOver(site::disk_files()) {}
  Status read(const std::string& path, std::string& out, std::optional<site::FileStamp>& stamp) override {
    if (failing) {
      // A failed read hands back no stamp, so the caller cannot take one left from an earlier read
      // for the state of this file.
      stamp.reset();
      return fail(os_error_text(EMFILE));
    }
    return site::disk_files().read(path, out, stamp);
  }
  bool failing = false;
};

// A verdict that rests on a passing failure does not stick: the next sync tries again, with no edit.
TEST_F(PreviewTest, APassingFailureIsTriedAgainAtTheNextSync) {
  OutOfDescriptors files;
  // The fixture's preview reads the disk directly, so this test builds its own over `files`. That
  // object is declared first and so outlives the preview, and switching `failing` later affects
  // the reads the preview makes through it.
  Preview preview(root_, files);
  preview.refresh(site::ChangeSet{true, true, {}, {}});
  files.failing = true;
  write("posts/a.epellum", page("A again"));
  preview.refresh(site::ChangeSet{false, false, {root_ + "/posts/a.epellum"}, {}});
  EXPECT_NE(preview.sync_json().find("Too many open files"), std::string::npos);
  files.failing = false;
  // No refresh comes between the switch and this call: asking for the sync text is itself what
  // makes the preview try again.
  EXPECT_NE(preview.sync_json().find("\"pages\":2,\"error\":null}"), std::string::npos);
  EXPECT_EQ(preview.respond(*decode_target("/posts/a")).body, "<p>A again</p>" + std::string(kReloadSuffix));
}

TEST(JsonString, EscapesWhatJsonMust) {
  EXPECT_EQ(json_string("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
  EXPECT_EQ(json_string("\xC3\xA9"), "\"\xC3\xA9\"");
}

TEST(ContentType, GoesByTheExtension) {
  EXPECT_EQ(content_type_for("a/b.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("blob"), "application/octet-stream");
  // Only the last extension counts, and an unknown one gets the same type as a name without one.
  EXPECT_EQ(content_type_for("archive.tar.unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace tarnel::serve
