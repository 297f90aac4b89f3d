/*
 * Runs report and write_all against real descriptors and checks exit status, delivered bytes and
 * error texts. Pipes capture both streams, while the failures come from descriptor -1, /dev/full
 * and a pipe whose reader is gone. Each write end has to be closed before its pipe is drained,
 * since a blocking read would otherwise wait for more data instead of seeing the end.
 */
#include "tarnel/cli/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace tarnel::cli {
namespace {

/// A pipe whose ends are closed when the test is done with them.
class Pipe {
 public:
  // The flags apply to both ends, so O_NONBLOCK also makes reads return at once. If pipe2 fails,
  // both members stay -1 and the destructor closes nothing.
  explicit Pipe(int flags = 0) { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | flags), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  /// For operations that close the write end themselves.
  int release_write_end() { return std::exchange(fds_[1], -1); }
  void close_read() { close_fd(fds_[0]); }
  void close_write() { close_fd(fds_[1]); }

  /// Everything written so far, up to the first time the pipe is empty; the write end must be closed.
  std::string drain() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  // Resetting the caller's member to -1 makes a second call harmless, such as the destructor's
  // after an explicit close_write.
  static void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

struct Reported {
  int status;
  std::string out;
  std::string err;
};

// Nothing reads until report has returned, so the texts must fit in the pipe's buffer or the write
// would block.
Reported report_through_pipes(const TarnelResult<std::string>& result) {
  Pipe out;
  Pipe err;
  Reported reported;
  // Pipe gives this descriptor up because report closes it on success; closing the same number
  // again could hit a descriptor opened in between.
  const int out_fd = out.release_write_end();
  reported.status = report(result, {out_fd, err.write_end()});
  if (reported.status != 0) close(out_fd);  // report closes it only after a complete success
  err.close_write();
  reported.out = out.drain();
  reported.err = err.drain();
  return reported;
}

TEST(CliReport, WritesTheSuccessTextToOutAndTheErrorToErr) {
  const Reported success = report_through_pipes(std::string("Tarnel v.0.2.1"));
  EXPECT_EQ(success.status, 0);
  EXPECT_EQ(success.out, "Tarnel v.0.2.1\n");
  EXPECT_EQ(success.err, "");

  const Reported tovi = report_through_pipes(fail(TarnelError::tovi("Unrecognized argument: \"\"")));
  EXPECT_EQ(tovi.status, 1);
  EXPECT_EQ(tovi.out, "");
  // A Tovi text is shown quoted, with its inner quotes escaped, whereas the plain message below
  // keeps its line break as written.
  EXPECT_EQ(tovi.err, "Tovi error: \"Unrecognized argument: \\\"\\\"\"\n");

  const Reported message = report_through_pipes(fail(TarnelError::message("two\nlines")));
  EXPECT_EQ(message.status, 1);
  EXPECT_EQ(message.err, "two\nlines\n");
}

TEST(CliReport, ReportsAFailedWriteOfTheSuccessTextOnErr) {
  Pipe err;
  EXPECT_EQ(report(std::string("text"), {-1, err.write_end()}), 1);
  err.close_write();
  EXPECT_EQ(err.drain(), "I/O error: \"Bad file descriptor (os error 9)\"\n");

  Pipe err_full;
  // Every write to /dev/full fails with ENOSPC, which gives a failing write on a descriptor that
  // opened normally.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(report(std::string("text"), {full, err_full.write_end()}), 1);
  // After a failure the descriptor is still the test's to close.
  close(full);
  err_full.close_write();
  EXPECT_EQ(err_full.drain(), "I/O error: \"No space left on device (os error 28)\"\n");
}

TEST(CliReport, AReaderThatWentAwayIsAFailedWrite) {
  // With the default action SIGPIPE would end the test process; ignored, the write fails with
  // EPIPE instead.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  Pipe out;
  Pipe err;
  out.close_read();
  EXPECT_EQ(report(std::string("text"), {out.write_end(), err.write_end()}), 1);
  std::signal(SIGPIPE, previous);
  err.close_write();
  EXPECT_EQ(err.drain(), "I/O error: \"Broken pipe (os error 32)\"\n");
}

TEST(CliReport, StatusIsOneEvenWhenTheErrorCannotBeWritten) {
  EXPECT_EQ(report(fail(TarnelError::message("lost")), {-1, -1}), 1);
  EXPECT_EQ(report(std::string("lost"), {-1, -1}), 1);
}

TEST(CliWriteAll, DeliversEveryByteThroughAFullNonBlockingPipe) {
  Pipe pipe(O_NONBLOCK);
  std::string text(1 << 20, 'x');
  // Puts a different letter at intervals that don't line up with 4096-byte pages: 'a' at 0, 'l' at
  // 4093 (4093 % 26 = 11), 'w' at 8186. Lost or swapped blocks then show up in the comparison.
  for (std::size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    // Slow at first, so the writer finds the pipe full and has to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[8192];
    while (true) {
      const ssize_t n = read(pipe.read_end(), buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Result<void, TarnelError> written = write_all(pipe.write_end(), text);
  // The reader leaves its loop on the end of the stream, so this must come before the join. The
  // assertion waits until after it, because returning with a joinable thread would terminate the
  // process.
  pipe.close_write();
  reader.join();
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(received.size(), text.size());
  // Compared as a bool so that a mismatch doesn't print a megabyte of text.
  EXPECT_TRUE(received == text);
}

}  // namespace
}  // namespace tarnel::cli
