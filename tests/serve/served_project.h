#pragma once
// The fixture of the server tests: tarnel-serve running on the project "site" of a scratch directory,
// a kept-alive client, and the comparison with a clean build of the project as it is now.
//
//   class MyTest : public ServedProject { void SetUp() override { scratch_.copy_fixture("blog", "site"); start(); } };

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "serve/http_client.h"
#include "serve/serve_process.h"
#include "serve/served_site.h"

namespace tarnel::serve_test {

class ServedProject : public testing::Test {
 protected:
  /// Starts the server in the scratch directory and waits for its first build.
  void start(const std::vector<std::string>& arguments = {"site", "--port", "0"}) {
    server_ = std::make_unique<ServeProcess>(scratch_.path(), arguments);
    ASSERT_TRUE(server_->wait_until_ready()) << server_->describe();
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  /// What the server serves now against a clean build of "site" now; empty when they agree.
  std::vector<std::string> differences() {
    return compare_with_build(*client_, build_copy(scratch_.path(), "site", scratch_.path()), served_);
  }

  /// Whatever a test did, the server must still be running at its end.
  void TearDown() override {
    if (server_) {
      EXPECT_TRUE(server_->running()) << "the server died: " << server_->describe();
    }
  }

  e2e::Scratch scratch_;
  std::unique_ptr<ServeProcess> server_;
  std::unique_ptr<HttpClient> client_;
  std::set<std::string> served_;  // every address served so far
};

}  // namespace tarnel::serve_test
