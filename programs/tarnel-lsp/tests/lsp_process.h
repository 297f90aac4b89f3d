#pragma once
// The built tarnel-lsp run as an editor runs it: messages framed on its standard input, what it writes
// read from its standard output; its standard error goes to a file.
//
//   LspProcess server(scratch / "server.log");
//   server.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", ...}});
//   while (server.pump(std::chrono::milliseconds(20))) for (const Json& message : server.take()) ...

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnel::lsp {

/// The bytes of a file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

class LspProcess {
 public:
  explicit LspProcess(const std::filesystem::path& log);
  ~LspProcess();  // closes its input and waits for it to end; one that does not is killed
  LspProcess(const LspProcess&) = delete;
  LspProcess& operator=(const LspProcess&) = delete;

  bool started() const { return pid_ > 0 && to_ >= 0; }

  /// Writes one message; what the server writes meanwhile is read, so neither side waits on a full pipe.
  bool send(const nlohmann::json& message);
  /// Waits up to `wait` for output and takes in what came; false once the server's output has ended.
  bool pump(std::chrono::milliseconds wait);
  /// The messages read so far, handed over once.
  std::vector<nlohmann::json> take();
  /// Closes its input and waits for the end: the exit status, or -1 when a signal ended it or it had to
  /// be killed after a few seconds.
  int finish();

 private:
  bool read_some();

  int pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
  std::string input_;
  std::vector<nlohmann::json> messages_;
};

/// A file URI of an absolute path, and the path of one.
std::string uri_of(const std::string& path);
std::string path_of(const std::string& uri);

}  // namespace tarnel::lsp
