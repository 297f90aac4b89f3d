// Throughput of compiling and rendering a large layout, the cost of one typical page, and the
// time for templates nested 100,000 blocks deep.

#include <benchmark/benchmark.h>

#include <string>

#include "tarnel/json/value.h"
#include "tarnel/templates/template.h"

namespace {

using tarnel::templates::TemplateEngine;
using tarnel::json::Value;

// One chunk uses comments, values, a formatter, if/else, for, with, white space trimming and an
// escaped brace, so repeating it exercises nearly the whole tag syntax. The paths in it must match
// the object that context() builds.
constexpr std::string_view kChunk = R"(<article class="post">
  {# one entry of the listing #}
  <h2>{ page.data.title }</h2>
  {{ if page.content }}<div>{ page.content | unescaped }</div>{{ else }}<p>No body.</p>{{ endif }}
  <ul>{{ for p in site.iter_content.posts -}}
    <li><a href="{ p.url }">{ p.data.title }</a>{{ if not @last }},{{ endif }}</li>
  {{- endfor }}</ul>
  {{ with site.config as c }}<footer>{ c.dist_dir } by { c.user_config.author }</footer>{{ endwith }}
  <style>body \{ margin: 0 }</style>
</article>
)";

// Appends whole chunks, so every block stays closed and the result can exceed `bytes` by less than
// one chunk. The reservation covers that excess, so the text is not reallocated while it grows.
std::string layout_of_size(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + kChunk.size());
  while (text.size() < bytes) text += kChunk;
  return text;
}

// A null `content` becomes a JSON null, which gives a page without a body.
Value page_view(const std::string& url, const std::string& title, const char* content) {
  return Value::object({
      {"url", url},
      {"content", content == nullptr ? Value() : Value(content)},
      {"data", Value::object({{"title", title}, {"layout", "post"}, {"description", ""}, {"user_config", nullptr}})},
  });
}

// Holds what kChunk reads: the page, the site's configuration and five posts. The loop in the
// chunk therefore has five entries to list for each copy of the chunk in the layout.
Value context() {
  std::vector<Value> posts;
  for (int i = 0; i < 5; ++i) posts.push_back(page_view("/posts/" + std::to_string(i), "Post " + std::to_string(i), nullptr));
  const Value site = Value::object({
      {"config", Value::object({{"dist_dir", "dist"},
                                {"copy_files", nullptr},
                                {"iter_content", Value::array({"posts"})},
                                {"user_config", Value::object({{"author", "Ann"}})}})},
      {"iter_content", Value::object({{"posts", Value::array(std::move(posts))}})},
  });
  return Value::object({{"data", nullptr},
                        {"page", page_view("/posts/hello", "Hello", "<p>Some body text of the page.</p>")},
                        {"site", site}});
}

void BM_CompileLayout(benchmark::State& state) {
  // 10 << 20 is 10,485,760 bytes, rounded up to whole chunks.
  const std::string text = layout_of_size(10 << 20);
  for (auto _ : state) {
    // The site builder moves the layout it has read into the engine; the copy is setup.
    state.PauseTiming();
    std::string layout = text;
    state.ResumeTiming();
    // A new engine for each iteration keeps the registry empty at the start. It is destroyed
    // inside the timed part, so the figure also includes freeing the compiled template.
    TemplateEngine engine;
    auto registered = engine.register_template("post", std::move(layout));
    benchmark::DoNotOptimize(registered);
  }
  // Uses the real size of the text, since it is a little more than the size asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CompileLayout)->Unit(benchmark::kMillisecond);

// Bytes processed are layout bytes; the output rate is a counter of its own.
void BM_RenderLayout(benchmark::State& state) {
  const std::string text = layout_of_size(10 << 20);
  const Value page = context();
  TemplateEngine engine;
  // The text is copied into the engine, because its size is still needed after the loop. Compiling
  // happens before the loop and is not timed.
  if (!engine.register_template("post", text)) {
    state.SkipWithError("layout does not compile");
    return;
  }
  std::size_t output = 0;
  for (auto _ : state) {
    auto rendered = engine.render("post", page);
    // Each iteration renders the same page, so the last size stands for all of them.
    output = rendered->size();
    benchmark::DoNotOptimize(rendered);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // kIsRate divides the value by the elapsed time, so the counter is given the total over all
  // iterations.
  state.counters["output_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(output) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderLayout)->Unit(benchmark::kMillisecond);

// One page of a site build: a compiled layout of a few kilobytes rendered into a reused buffer.
void BM_RenderOnePage(benchmark::State& state) {
  // 4 << 10 is 4096 bytes, again rounded up to whole chunks.
  const std::string text = layout_of_size(4 << 10);
  const Value page = context();
  TemplateEngine engine;
  if (!engine.register_template("post", text)) {
    state.SkipWithError("layout does not compile");
    return;
  }
  // Declared outside the loop so that its memory is reused: clear() drops the text but in practice
  // keeps the capacity, and later iterations need not grow the buffer again.
  std::string out;
  for (auto _ : state) {
    out.clear();
    auto rendered = engine.render_to(out, "post", page);
    benchmark::DoNotOptimize(rendered);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RenderOnePage);

// Compiles and renders 100,000 nested blocks of one kind (0: if, 1: for, 2: with).
void BM_DeepNesting(benchmark::State& state) {
  constexpr int kDepth = 100'000;
  const char* opens[] = {"{{ if yes }}", "{{ for e in l }}", "{{ with a as a }}"};
  const char* closes[] = {"{{ endif }}", "{{ endfor }}", "{{ endwith }}"};
  // The benchmark's argument indexes both arrays, so an opening tag is paired with the closing tag
  // of the same kind.
  const auto kind = static_cast<std::size_t>(state.range(0));
  std::string text;
  // The blocks are all of one kind, so the closing tags need no particular order.
  for (int i = 0; i < kDepth; ++i) text += opens[kind];
  text += "{ a }";
  for (int i = 0; i < kDepth; ++i) text += closes[kind];
  // "yes" is true so that each if is entered, and "l" has a single element so that the nested
  // loops run the innermost body once. With two elements the passes would double at each level.
  const Value data = Value::object({{"yes", true}, {"l", Value::array({"e"})}, {"a", "A"}});
  for (auto _ : state) {
    // The timed part covers compiling, rendering and destroying the deep template.
    TemplateEngine engine;
    if (!engine.register_template("deep", text)) {
      state.SkipWithError("deep template does not compile");
      return;
    }
    auto rendered = engine.render("deep", data);
    benchmark::DoNotOptimize(rendered);
  }
}
// One run for each index into the tag arrays.
BENCHMARK(BM_DeepNesting)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
