// Throughput of reading VKD text into records (lex, parse, decode) and the cost of deep nesting.

#include <benchmark/benchmark.h>

#include <string>

#include "vkd/vkd.h"

namespace {

// 10 MiB, or 10,485,760 bytes. The loops test the size before they add an item, so a text goes
// past the target by less than one item.
constexpr std::size_t kTargetBytes = 10 * 1024 * 1024;

// One page. The number goes into the comment, title, description and weight, so no two pages are
// equal. "weight" and "tags" name no field in the benchmark's table, so reading a page also
// exercises skipping.
std::string front_matter(std::size_t n) {
  const std::string id = std::to_string(n);
  return "# page " + id + "\n\"title\" >~< \"A title for page number " + id +
         "\"\n\"layout\" >~< \"post\"\n\"description\" >~< \"A description of moderate length for "
         "page " +
         id + ", with some words in it\"\n\"weight\" >~< " + id +
         "\n\"tags\" >~< [\"alpha\", \"beta\", \"gamma\"]\n" +
         "\"user_config\" >~< | \"author\" >~< \"the editors\" \"draft\" >~< \"no\" |\n";
}

std::vector<std::string> front_matters() {
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  for (std::size_t n = 0; bytes < kTargetBytes; ++n) {
    pages.push_back(front_matter(n));
    bytes += pages.back().size();
  }
  return pages;
}

// The shape of 100,000 content pages: many small texts, each read into a front-matter record.
void BM_FrontMatters(benchmark::State& state) {
  // Static, because the benchmark library may call this function several times while it settles on
  // an iteration count; the pages are built once, outside the timed loop.
  static const std::vector<std::string> pages = front_matters();
  constexpr vkd::VkdFieldSpec kFields[] = {
      {"title", vkd::VkdShape::String, true},
      {"layout", vkd::VkdShape::String, true},
      {"description", vkd::VkdShape::String, true},
      {"user_config", vkd::VkdShape::StringMap, false},
  };
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& page : pages) {
      auto record = vkd::read_vkd_record(page, kFields);
      // A failed read marks the run as an error, so a text that no longer parses can't pass for a
      // fast result.
      if (!record) state.SkipWithError(record.error().c_str());
      benchmark::DoNotOptimize(record);
      bytes += page.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FrontMatters)->Unit(benchmark::kMillisecond);

// One large data file: a list of sections read as string maps.
void BM_DataFile(benchmark::State& state) {
  std::string text = "\"items\" >~< [\n";
  for (std::size_t n = 0; text.size() < kTargetBytes; ++n) {
    const std::string id = std::to_string(n);
    // Every section is followed by a comma, the last one too, so this text needs the parser to
    // accept a trailing comma before the closing bracket.
    text += " | \"name\" >~< \"item " + id + "\" \"url\" >~< \"https://example.org/items/" + id +
            "\" \"summary\" >~< \"A short summary of the item\" |,\n";
  }
  text += "]\n";
  constexpr vkd::VkdFieldSpec kFields[] = {{"items", vkd::VkdShape::StringMapList, true}};
  for (auto _ : state) {
    auto record = vkd::read_vkd_record(text, kFields);
    if (!record) state.SkipWithError(record.error().c_str());
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DataFile)->Unit(benchmark::kMillisecond);

// One large document of every kind of value under keys that name no field: all skipped.
void BM_MixedDocumentSkipped(benchmark::State& state) {
  std::string text;
  for (std::size_t n = 0; text.size() < kTargetBytes; ++n) {
    // The same keys come back in each round. That is no duplicate error, since read_record checks
    // for repeats only among the keys in its field table.
    text +=
        "\"flag\" >~< true \"count\" >~< 12345 \"ratio\" >~< 0.75 \"name\" >~< \"some name\"\n"
        "\"numbers\" >~< [1, 2, 3, 4] \"floats\" >~< [1.5, 2.5] # a comment\n"
        "\"nested\" >~< | \"a\" >~< \"b\" \"deeper\" >~< | \"c\" >~< 1 | |\n";
  }
  // The one required field stands once, at the very end, so everything before it has to be skipped
  // first. Inside the loop it would fail as a duplicate field.
  text += "\"dist_dir\" >~< \"public\"\n";
  constexpr vkd::VkdFieldSpec kFields[] = {{"dist_dir", vkd::VkdShape::String, true}};
  for (auto _ : state) {
    auto record = vkd::read_vkd_record(text, kFields);
    if (!record) state.SkipWithError(record.error().c_str());
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MixedDocumentSkipped)->Unit(benchmark::kMillisecond);

// A million nested sections, parsed, skipped and destroyed.
void BM_DeepNesting(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "\"s\" >~< | ";
  // Keeps the innermost section from being empty: skipping fails with "AST cannot be empty." for
  // an empty section at any depth. The text is 1,000,000 × 10 + 10 + 1,000,000 × 2 = 12,000,010
  // bytes.
  text += "\"x\" >~< 1 ";
  for (int i = 0; i < 1'000'000; ++i) text += "| ";
  // Fields are matched at the top level only, where the sole key is "s". The nested "x" is never
  // found, so the field must stay optional or each read would fail with "missing field `x`".
  constexpr vkd::VkdFieldSpec kFields[] = {{"x", vkd::VkdShape::String, false}};
  for (auto _ : state) {
    auto record = vkd::read_vkd_record(text, kFields);
    if (!record) state.SkipWithError(record.error().c_str());
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
