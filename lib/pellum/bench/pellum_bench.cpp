// Throughput of the body-to-HTML chain on a realistic page body, and the cost of pathological nesting.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pellum/pellum.h"

namespace {

// A small deterministic generator, so every run measures the same body.
class Words {
 public:
  // One step of a linear congruential generator, where unsigned overflow serves as the modulus
  // 2^64. The shift drops the low bits, which repeat with short periods in such a generator.
  std::string_view next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return kWords[(state_ >> 33) % std::size(kWords)];
  }
  // Yields 0 to limit - 1, so limit must not be 0. It advances the same state as next, so an added
  // call changes all the text generated after it.
  std::size_t below(std::size_t limit) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % limit;
  }
  std::string phrase(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      out += next();
    }
    return out;
  }

 private:
  // The accented word and the entity keep the text from being plain ASCII letters alone.
  static constexpr std::string_view kWords[] = {
      "the",    "site",     "generator", "writes",  "pages", "from",  "markup",      "and",   "layouts", "every",
      "build",  "renders",  "content",   "quickly", "with",  "care",  "caf\xC3\xA9", "&amp;", "numbers", "2024",
      "static", "template", "reader",    "fish",    "chips", "notes", "weekly",      "index", "archive", "post",
  };
  std::uint64_t state_ = 42;
};

// Appends the pieces one after the other (no temporaries from chains of "+").
template <class... Pieces>
void append(std::string& body, const Pieces&... pieces) {
  (body.append(std::string_view(pieces)), ...);
}

// Writes 2 to 5 sentences. Each has 4 to 11 words, one of six inserts (the last a mere comma),
// then 3 to 8 more words.
void add_paragraph(std::string& body, Words& words) {
  const std::size_t sentences = 2 + words.below(4);
  for (std::size_t i = 0; i < sentences; ++i) {
    body += words.phrase(4 + words.below(8));
    switch (words.below(6)) {
      case 0: append(body, " _", words.phrase(2), "_ "); break;
      case 1: append(body, " *", words.phrase(3), "* "); break;
      case 2: append(body, " <", words.phrase(1), "> "); break;
      case 3:
        append(body, " >(%[", words.phrase(1), "][", words.phrase(2), "][/posts/", words.phrase(1), "])< ");
        break;
      // Puts one marker pair inside another, which the other inserts do not do.
      case 4: append(body, " _bold with *italic ", words.phrase(1), "* inside_ "); break;
      default: body += ", "; break;
    }
    body += words.phrase(3 + words.below(6));
    body += ". ";
  }
  body += '\n';
}

// The size is tested between whole sections, so the body ends at or somewhat past the target and
// no construct is cut off.
std::string realistic_body(std::size_t target_size) {
  std::string body;
  Words words;
  while (body.size() < target_size) {
    append(body, "<3 ", words.phrase(3), "\n\n");
    append(body, "# ", words.phrase(5), "\n");
    // The count is drawn once, in the initializer; in the condition it would be drawn anew on each
    // pass and use up generator steps.
    for (std::size_t i = 0, n = 2 + words.below(3); i < n; ++i) add_paragraph(body, words);
    append(body, "\n<3<3 ", words.phrase(2), "\n");
    for (std::size_t i = 0, n = 2 + words.below(4); i < n; ++i) {
      append(body, "~", words.phrase(2 + words.below(5)));
      if (words.below(3) == 0) append(body, " _", words.phrase(1), "_");
      body += '\n';
    }
    append(body, "\n>($[", words.phrase(2), "][/img/", words.phrase(1), ".png])<\n\n");
    add_paragraph(body, words);
  }
  return body;
}

// A count of 4 gives "_*_*", so no marker stands next to one of its own kind.
std::string alternating_markers(std::size_t count) {
  std::string body;
  for (std::size_t i = 0; i < count; ++i) body += i % 2 == 0 ? '_' : '*';
  return body;
}

void BM_PellumToHtmlRealisticBody(benchmark::State& state) {
  const std::string body = realistic_body(10 << 20);
  // An untimed trial run, since a body that fails to convert would otherwise yield a meaningless
  // speed. SkipWithError also keeps the timed loop from running.
  if (auto html = pellum::pellum_to_html(body); !html) state.SkipWithError(html.error().c_str());
  for (auto _ : state) {
    auto html = pellum::pellum_to_html(body);
    // Keeps the optimizer from dropping a result nobody reads.
    benchmark::DoNotOptimize(html);
  }
  // Counts input bytes, so the reported rate is markup read, not HTML written.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PellumToHtmlRealisticBody)->Unit(benchmark::kMillisecond);

void BM_PellumToHtmlDeepAlternation(benchmark::State& state) {
  // One byte per marker makes this a body of 1,000,000 bytes, built before timing starts. The loop
  // times the call whether it returns HTML or an error.
  const std::string body = alternating_markers(1'000'000);
  for (auto _ : state) {
    auto html = pellum::pellum_to_html(body);
    benchmark::DoNotOptimize(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PellumToHtmlDeepAlternation)->Unit(benchmark::kMillisecond);

}  // namespace
