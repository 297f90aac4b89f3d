/*
 * Runs copy_file, copy_directory and copy_paths on real files in a temporary directory. Every test
 * starts with a small assets tree of two files and an empty dist. The tests compare the returned
 * byte counts and the copied contents, pin the kind and exact message of refusals, and look at
 * what a failed copy leaves behind.
 */
#include "tarnel/fs/copy.h"

#include <sys/stat.h>

#include "tarnel/fs/tree.h"
#include "temp_dir.h"

namespace tarnel::fs {
namespace {

class Copy : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    write("assets/a.txt", "alpha");
    // The length is given because the bytes hold a NUL, where a plain C string would end.
    write("assets/img/b.png", std::string("\x89PNG\0\1\2", 7));
    make_dir("dist");
  }
};

TEST_F(Copy, CopiesADirectoryTreeUnderItsOwnNameAndRefusesASecondTime) {
  const auto copied = copy_directory(at("assets"), at("dist"));
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  // The result counts file bytes only: 5 of "alpha" and 7 of the image make 12.
  EXPECT_EQ(*copied, 12u);
  EXPECT_EQ(read(at("dist/assets/a.txt")), "alpha");
  EXPECT_EQ(read(at("dist/assets/img/b.png")), std::string("\x89PNG\0\1\2", 7));

  write("dist/assets/a.txt", "edited");
  // The refusal names the first file that is in the way, and which one comes first depends on the
  // system's directory order. The test therefore takes the first file of the same listing and puts
  // the destination in place of the source prefix: a first file assets/a.txt gives
  // dist/assets/a.txt.
  const auto first_file = list_tree(at("assets"), 0)->files.front();
  const std::string first_destination = at("dist/assets") + first_file.substr(at("assets").size());
  const auto again = copy_directory(at("assets"), at("dist"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, FsErrorKind::AlreadyExists);
  EXPECT_EQ(again.error().message, "Path \"" + first_destination + "\" exists");
  // The edited text is still there, so the refused copy did not write over it.
  EXPECT_EQ(read(at("dist/assets/a.txt")), "edited");
}

TEST_F(Copy, LandsInTheSamePlaceWhateverTheSpellingOfTheSource) {
  // All four spellings name the same directory, so each copy must land in out/assets and not
  // directly in out.
  for (const std::string suffix : {"", "/", "//", "/."}) {
    make_dir("out");
    const auto copied = copy_directory(at("assets") + suffix, at("out"));
    ASSERT_TRUE(copied.ok()) << suffix << ": " << copied.error().message;
    EXPECT_EQ(read(at("out/assets/img/b.png")).size(), 7u) << suffix;
    // Without this removal the next round would find its files already there and be refused with
    // AlreadyExists.
    ASSERT_TRUE(remove_tree(at("out")).ok());
  }
}

TEST_F(Copy, CopiesAFileWithItsPermissionBits) {
  const std::string script = write("run.sh", "#!/bin/sh\n");
  // The mode has execute bits, which a file created with 0666 would not get, so finding 0751 on
  // the copy shows that the bits came from the source.
  ASSERT_EQ(::chmod(script.c_str(), 0751), 0);
  // The odd 17 bytes keep the size from being a multiple of a round block size, so a copy made in
  // such blocks must also handle a short last one.
  const std::string big = write("big.bin", std::string(3 * 1024 * 1024 + 17, 'z'));
  const std::string empty = write("empty", "");

  EXPECT_EQ(*copy_file(script, at("dist/run.sh")), 10u);
  EXPECT_EQ(permissions(at("dist/run.sh")), 0751u);
  EXPECT_EQ(*copy_file(big, at("dist/big.bin")), 3u * 1024 * 1024 + 17);
  EXPECT_EQ(read(at("dist/big.bin")), read(big));
  EXPECT_EQ(*copy_file(empty, at("dist/empty")), 0u);
  EXPECT_TRUE(exists_no_follow(at("dist/empty")));
}

TEST_F(Copy, CopiesTheContentOfFilesThatReportNoSize) {
  // Files under /proc report a size of 0 yet have content, so a copy that trusted the reported
  // size would come out empty. The content varies from run to run, hence the comparison with the
  // returned count and not with a fixed number.
  const auto copied = copy_file("/proc/self/status", at("dist/status"));
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_GT(*copied, 0u);
  EXPECT_EQ(read(at("dist/status")).size(), *copied);
}

TEST_F(Copy, CopyPathsPutsFilesUnderTheirNameAndDirectoriesUnderTheirs) {
  write("robots.txt", "User-agent: *\n");
  // The trailing slash must not change the target: the tree still goes under dist/assets.
  const std::vector<std::string> sources = {at("robots.txt"), at("assets/")};
  const auto copied = copy_paths(sources, at("dist"));
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  // The count runs over all sources: 14 bytes of robots.txt plus the 12 of the tree.
  EXPECT_EQ(*copied, 14u + 12u);
  EXPECT_EQ(read(at("dist/robots.txt")), "User-agent: *\n");
  EXPECT_EQ(read(at("dist/assets/a.txt")), "alpha");

  const std::vector<std::string> again = {at("robots.txt")};
  const auto refused = copy_paths(again, at("dist"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, FsErrorKind::AlreadyExists);
  EXPECT_EQ(refused.error().message, "Path \"" + at("dist/robots.txt") + "\" exists");
}

TEST_F(Copy, CopyPathsSkipsAFileWhoseNameIsNotText) {
  // A lone E9 byte followed by a dot is not valid UTF-8, while the file system accepts it as a
  // name.
  write("caf\xE9.txt", "x");
  write("later.txt", "yy");
  const std::vector<std::string> sources = {at("caf\xE9.txt"), at("later.txt")};
  const auto copied = copy_paths(sources, at("dist"));
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  // Only the 2 bytes of later.txt count: the skipped file is no failure and does not stop the
  // sources after it.
  EXPECT_EQ(*copied, 2u);
  EXPECT_FALSE(exists_no_follow(at("dist/caf\xE9.txt")));
}

TEST_F(Copy, ReportsSourcesThatAreMissingOrOfTheWrongKind) {
  write("caf\xE9", "file with a name that is not text");
  make_dir("dir\xFF");
  const std::string missing = at("missing");
  const std::string bad_missing = at("gone\xE9");
  using Operation = Result<std::uint64_t, FsError> (*)(std::string_view, std::string_view);
  // A source that is valid text is quoted in the message; one that is not is left out, which
  // changes the wording. The texts are compared exactly, down to the capital "Or" that only
  // copy_directory uses.
  struct Case {
    Operation operation;
    std::string source;
    FsErrorKind kind;
    std::string message;
  } cases[] = {
      {copy_file, missing, FsErrorKind::NotFound, "Path \"" + missing + "\" does not exist or you don't have access!"},
      {copy_directory, missing, FsErrorKind::NotFound,
       "Path \"" + missing + "\" does not exist or you don't have access!"},
      {copy_file, bad_missing, FsErrorKind::NotFound, "Path does not exist or you don't have access!"},
      {copy_directory, bad_missing, FsErrorKind::NotFound, "Path does not exist Or you don't have access!"},
      {copy_file, at("assets"), FsErrorKind::NotAFile, "Path \"" + at("assets") + "\" is not a file!"},
      {copy_file, at("dir\xFF"), FsErrorKind::NotAFile, "Path is not a file!"},
      {copy_directory, at("assets/a.txt"), FsErrorKind::NotADirectory,
       "Path \"" + at("assets/a.txt") + "\" is not a directory!"},
      {copy_directory, at("caf\xE9"), FsErrorKind::NotADirectory, "Path is not a directory!"},
  };
  for (const auto& c : cases) {
    const auto result = c.operation(c.source, at("dist/target"));
    ASSERT_FALSE(result.ok()) << c.source;
    EXPECT_EQ(result.error().kind, c.kind) << c.source;
    EXPECT_EQ(result.error().message, c.message);
  }
  // All the cases share this destination, so its absence shows that none of them created anything
  // before refusing its source.
  EXPECT_FALSE(exists_no_follow(at("dist/target")));
}

TEST_F(Copy, CopyPathsRefusesASourceWithoutAFinalName) {
  // A path ending in ".." gives no name to copy under. Its parent is missing too, yet BadFileName
  // is expected and not NotFound, so the name problem takes precedence.
  const std::vector<std::string> sources = {at("missing/..")};
  const auto result = copy_paths(sources, at("dist"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FsErrorKind::BadFileName);
  EXPECT_EQ(result.error().message, "Invalid file name");
}

TEST_F(Copy, CopyPathsStopsAtTheFirstFailure) {
  write("one.txt", "1");
  write("three.txt", "3");
  const std::vector<std::string> sources = {at("one.txt"), at("two.txt"), at("three.txt")};
  const auto result = copy_paths(sources, at("dist"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Path \"" + at("two.txt") + "\" does not exist or you don't have access!");
  // What was copied before the failure stays, and the sources after it are not tried.
  EXPECT_TRUE(exists_no_follow(at("dist/one.txt")));
  EXPECT_FALSE(exists_no_follow(at("dist/three.txt")));
}

TEST_F(Copy, FailsWithTheSystemTextWhenTheDestinationIsMissing) {
  const auto result = copy_directory(at("assets"), at("nowhere"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FsErrorKind::NotFound);
  // A missing destination gives the plain system text without a path, unlike a missing source,
  // whose message is written by the copy itself.
  EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");

  const std::vector<std::string> file = {at("assets/a.txt")};
  const auto file_result = copy_paths(file, at("nowhere"));
  ASSERT_FALSE(file_result.ok());
  EXPECT_EQ(file_result.error().kind, FsErrorKind::NotFound);
  EXPECT_EQ(file_result.error().message, "No such file or directory (os error 2)");
}

TEST_F(Copy, ShowsTheFixedIoMessageForOtherSystemFailures) {
  const std::string file = write("plain", "");
  const auto result = copy_directory(at("assets"), file);  // mkdir below a file: ENOTDIR
  ASSERT_FALSE(result.ok());
  // NotADirectory is kept for a source of the wrong kind; ENOTDIR from the system has no kind of
  // its own and comes out as Io, with the details in os_error and cause.
  EXPECT_EQ(result.error().kind, FsErrorKind::Io);
  EXPECT_EQ(result.error().message, "Io error. Look inside err_kind for more details.");
  EXPECT_EQ(result.error().os_error, ENOTDIR);
  EXPECT_EQ(result.error().cause, "Not a directory (os error 20)");
}

TEST_F(Copy, EndsALinkLoopInsideTheSourceBeforeCreatingAnything) {
  // The link leads from assets/img back to assets, so the walk sees img/loop/img/loop and so on
  // until the system refuses a path with too many links.
  link("..", "assets/img/loop");
  const auto result = copy_directory(at("assets"), at("dist"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FsErrorKind::Io);
  EXPECT_EQ(result.error().message, "Io error. Look inside err_kind for more details.");
  // Nothing exists in dist because the failure comes up while the source is being listed, before
  // the first directory is made.
  EXPECT_FALSE(exists_no_follow(at("dist/assets")));
}

TEST_F(Copy, CopiesWhatLinksInsideTheSourcePointTo) {
  write("elsewhere/shared.css", "body{}");
  link(at("elsewhere/shared.css"), "assets/site.css");
  link(at("elsewhere"), "assets/more");
  ASSERT_TRUE(copy_directory(at("assets"), at("dist")).ok());
  EXPECT_EQ(read(at("dist/assets/site.css")), "body{}");
  EXPECT_EQ(read(at("dist/assets/more/shared.css")), "body{}");
  struct stat status {};
  // Reading the copy would also succeed through a link, so lstat is needed to show that a regular
  // file was made.
  ASSERT_EQ(::lstat(at("dist/assets/site.css").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

}  // namespace
}  // namespace tarnel::fs
