#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnel/lsp/framing.h"

namespace tarnel::lsp {
namespace {

using Status = FrameReader::Status;

// Everything the reader gives for `input` fed in pieces of `piece` bytes: bodies, "!" for a header part
// passed over.
std::vector<std::string> read_all(std::string_view input, std::size_t piece) {
  FrameReader reader;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    reader.feed(input.substr(at, piece));
    for (auto next = reader.next(); next.status != Status::Incomplete; next = reader.next()) {
      out.push_back(next.status == Status::Message ? next.body : "!");
    }
  }
  return out;
}

TEST(Framing, CutsMessagesWhateverPiecesTheBytesComeIn) {
  const std::string two = frame("{\"a\":1}") + frame("{\"é\":\"😀\"}");
  for (std::size_t piece : {1u, 2u, 7u, 1000u}) {
    EXPECT_EQ(read_all(two, piece), (std::vector<std::string>{"{\"a\":1}", "{\"é\":\"😀\"}"})) << piece;
  }
}

TEST(Framing, ReadsTheHeaderPartAsTheProtocolAllows) {
  struct Case {
    std::string input;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", {"{}"}},
      {"content-length:2\r\n\r\n{}", {"{}"}},
      {"Content-Length: 0\r\n\r\n", {""}},
      {"Content-Length: 5\r\n\r\n{}", {}},  // waits for the rest of the body
      // A header part that cannot be read is passed over; the next message still arrives.
      {"Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n{}", {"!", "{}"}},
      {"Content-Length: two\r\n\r\nContent-Length: 2\r\n\r\n[]", {"!", "[]"}},
      {"Content-Length: -1\r\n\r\nContent-Length: 2\r\n\r\n[]", {"!", "[]"}},
      {"garbage\r\n\r\nContent-Length: 2\r\n\r\n{}", {"!", "{}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.input, 1000), c.out) << c.input;
}

TEST(Framing, PassesOverAHeaderPartThatNeverEnds) {
  const std::string endless(kMostHeaderBytes + 10, 'x');
  const auto out = read_all(endless + "\r\n\r\n" + frame("{}"), 4096);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.front(), "!");
  EXPECT_EQ(out.back(), "{}");
}

TEST(Framing, WritesContentLengthInBytes) {
  EXPECT_EQ(frame("é"), "Content-Length: 2\r\n\r\né");
}

}  // namespace
}  // namespace tarnel::lsp
