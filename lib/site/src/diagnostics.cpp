#include "tarnel/site/diagnostics.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <tuple>

#include "pellum/pellum.h"
#include "tarnel/content/content.h"
#include "tarnel/path.h"
#include "tarnel/site/layouts.h"
#include "tarnel/site/model.h"

namespace tarnel::site {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the character at `offset` (1 for an invalid byte, 0 at the end).
std::size_t character_bytes(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  std::size_t end = offset + 1;
  while (end < text.size() && is_continuation(text[end])) ++end;
  return end - offset;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

constexpr std::string_view kSeparator = "(^-^)";

// Whether a page's failure is placed in its layout, once for every page that fails there alike: not the
// page's own, nor its layout's failing to read (placed at the page's layout name).
bool placed_in_layout(const BuildFailure& failure, const std::string& page) {
  return !page.empty() && failure.file != page && failure.error.kind() != TarnelError::Kind::Io;
}


}  // namespace

SourcePlace place_of_offset(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  SourcePlace place;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++place.line;
      line_start = i + 1;
    }
  }
  place.column = offset - line_start + 1;
  return place;
}

std::optional<std::size_t> vkd_message_offset(std::string_view vkd_text, std::string_view message) {
  constexpr std::string_view kMarker = "position \"";
  const std::size_t at = message.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t characters = 0;
  std::size_t i = at + kMarker.size();
  if (i >= message.size() || message[i] < '0' || message[i] > '9') return std::nullopt;
  for (; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
    characters = characters * 10 + static_cast<std::size_t>(message[i] - '0');
  }
  // The lexer counts every byte that does not continue a character.
  std::size_t offset = 0;
  for (; offset < vkd_text.size(); ++offset) {
    if (is_continuation(vkd_text[offset])) continue;
    if (characters == 0) break;
    --characters;
  }
  return offset;
}

TextSpan page_failure_span(std::string_view page_text, std::string_view message) {
  const auto pieces = content::split_content(page_text);
  if (!pieces) {
    // No front matter, or a second separator: the separator too many, else the start.
    const std::size_t first = page_text.find(kSeparator);
    const std::size_t second = first == std::string_view::npos ? first : page_text.find(kSeparator, first + kSeparator.size());
    if (second != std::string_view::npos) return {second, kSeparator.size()};
    return {};
  }
  const std::size_t matter_start = static_cast<std::size_t>(pieces->front_matter.data() - page_text.data());
  // The front matter when its decoding fails with this message, else the body.
  if (auto front_matter = content::read_front_matter(pieces->front_matter); !front_matter && front_matter.error() == message) {
    if (const auto offset = vkd_message_offset(pieces->front_matter, front_matter.error())) {
      return {matter_start + *offset, character_bytes(page_text, matter_start + *offset)};
    }
    // A field missing or of the wrong kind: the front matter as a whole, from its first line.
    std::size_t first = matter_start;
    while (first < page_text.size() && (page_text[first] == ' ' || page_text[first] == '\t' ||
                                        page_text[first] == '\n' || page_text[first] == '\r')) {
      ++first;
    }
    return {first, 0};
  }
  if (pieces->body) {
    const std::size_t body_start = static_cast<std::size_t>(pieces->body->data() - page_text.data());
    if (const auto offset = pellum::pellum_failure_offset(*pieces->body)) {
      return {body_start + *offset, character_bytes(page_text, body_start + *offset)};
    }
  }
  return {};
}

std::vector<VkdKey> top_level_keys(std::string_view text) {
  // The tokens that matter here: strings (no escapes), ">~<", section bars, "[" and ","; comments are
  // passed over. A bar opens a section after ">~<", "[" or ",", and closes one elsewhere.
  std::vector<VkdKey> keys;
  int depth = 0;
  char previous = 0;  // 'a' for >~<, 's' for a string, or the character of the last other token
  std::optional<TextSpan> key;  // a string at the top level, not after ">~<": a key if ">~<" follows
  bool value_next = false;      // ">~<" of a top-level key was the last token
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) break;
      const TextSpan inside{i + 1, close - i - 1};
      if (value_next) keys.back().text_value = inside;
      value_next = false;
      key.reset();
      if (depth == 0 && previous != 'a') key = inside;
      previous = 's';
      i = close + 1;
    } else if (text.compare(i, 3, ">~<") == 0) {
      if (previous == 's' && key) {
        keys.push_back({*key, std::nullopt});
        value_next = true;
      }
      key.reset();
      previous = 'a';
      i += 3;
    } else {
      if (c == '|') depth += (previous == 'a' || previous == '[' || previous == ',') ? 1 : -1;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        previous = c;
        key.reset();
        value_next = false;
      }
      ++i;
    }
  }
  return keys;
}

std::optional<TextSpan> layout_name_span(std::string_view page_text) {
  const auto pieces = content::split_content(page_text);
  if (!pieces) return std::nullopt;
  const std::string_view matter = pieces->front_matter;
  const std::size_t base = static_cast<std::size_t>(matter.data() - page_text.data());
  for (const VkdKey& key : top_level_keys(matter)) {
    if (matter.substr(key.key.offset, key.key.length) != "layout" || !key.text_value) continue;
    return TextSpan{base + key.text_value->offset, key.text_value->length};
  }
  return std::nullopt;
}

std::vector<LocatedFailure> locate_failures(const std::vector<ProjectFailure>& failures,
                                            const std::string& project_dir, const TextOf& text_of) {
  const std::string config = join_path(project_dir, "config.vkd");
  const auto place_in = [&](const std::string& file, std::optional<TextSpan> span) {
    if (!span) return FilePlace{file, {}, 0};
    const auto text = text_of(file);
    return FilePlace{file, text ? place_of_offset(*text, span->offset) : SourcePlace{}, span->length};
  };
  const auto layout_place_of = [&](const std::string& page) {
    const auto text = text_of(page);
    return place_in(page, text ? layout_name_span(*text) : std::nullopt);
  };

  std::vector<LocatedFailure> located;
  // Failures of a layout at one place with one message, by that key: where they are in `located`.
  std::map<std::tuple<std::string, std::size_t, std::size_t, std::string>, std::size_t> at_layout;
  for (const ProjectFailure& failure : failures) {
    const BuildFailure& build = failure.failure;
    std::string message = build.display();
    // The page's own failure, also one met while reading a listing before the model knew the page: its text.
    const bool at_page_file = failure.page.empty() ? build.file.ends_with(".epellum") : build.file == failure.page;
    if (at_page_file) {
      const auto text = text_of(build.file);
      const TextSpan span = text ? page_failure_span(*text, build.error.text()) : TextSpan{};
      located.push_back({place_in(build.file, span), std::move(message), {}, 0});
      continue;
    }
    if (!failure.page.empty() && build.error.kind() == TarnelError::Kind::Io) {
      // The layout the page names cannot be read (most often: there is none of that name).
      located.push_back({layout_place_of(failure.page), std::move(message), {}, 0});
      continue;
    }
    if (placed_in_layout(build, failure.page)) {
      // A layout's failure, met by this page: once at the layout's place, with the pages failing there.
      const SourcePlace place = build.place.value_or(SourcePlace{});
      const auto key = std::make_tuple(build.file, place.line, place.column, message);
      auto [found, added] = at_layout.try_emplace(key, located.size());
      if (added) located.push_back({FilePlace{build.file, place, build.place ? 1u : 0u}, std::move(message), {}, 0});
      LocatedFailure& shared = located[found->second];
      if (shared.pages.size() < kMostRelatedPages) shared.pages.push_back(layout_place_of(failure.page));
      shared.page_count += failure.pages;
      continue;
    }
    // A site-level failure: at its file (the configuration when it names none, or a directory).
    std::string file = build.file.empty() || is_directory(build.file) ? config : build.file;
    std::optional<TextSpan> span;
    if (build.error.kind() == TarnelError::Kind::Vkd) {
      if (const auto text = text_of(file)) {
        if (const auto offset = vkd_message_offset(*text, build.error.text())) {
          span = TextSpan{*offset, character_bytes(*text, *offset)};
        }
      }
    }
    if (build.place) {
      located.push_back({FilePlace{file, *build.place, 1}, std::move(message), {}, 0});
    } else {
      located.push_back({place_in(file, span), std::move(message), {}, 0});
    }
  }
  // A compile failure of a layout is the layout's own: it names no pages.
  for (LocatedFailure& failure : located) {
    if (failure.message.find("Failed to parse the template") != std::string::npos) {
      failure.pages.clear();
      failure.page_count = 0;
    }
  }
  return located;
}

std::vector<ProjectFailure> project_failures(const SiteModel& model) {
  // Each failing page's own failure, in the order of the pages: a layout that fails two ways for two
  // pages is placed twice, each place with its pages.
  std::vector<ProjectFailure> found;
  const auto& pages = model.site().pages();
  // A layout's failure that every page meets is not copied for each: the pages after the first few that
  // meet it alike are counted by the last one listed. By file, place and message: where that last one
  // is, and how many are listed.
  std::map<std::tuple<std::string_view, std::size_t, std::size_t, TarnelError::Kind, std::string_view>,
           std::pair<std::size_t, std::size_t>>
      alike;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const BuildFailure* failure = model.page_failure(i);
    if (failure == nullptr) continue;
    if (placed_in_layout(*failure, pages[i].source)) {
      const SourcePlace place = failure->place.value_or(SourcePlace{});
      auto [entry, added] = alike.try_emplace(
          std::make_tuple(std::string_view(failure->file), place.line, place.column, failure->error.kind(),
                          std::string_view(failure->error.text())),
          found.size(), 0);
      auto& [last, listed] = entry->second;
      if (listed == kMostRelatedPages) {
        ++found[last].pages;
        continue;
      }
      last = found.size();
      ++listed;
    }
    found.push_back({*failure, pages[i].source});
  }
  if (!found.empty()) return found;
  // No page failed: a site-level failure (configuration, walk, data files, output), once.
  for (const BuildFailure& failure : model.failures()) found.push_back({failure, ""});
  return found;
}

std::string failure_line(const LocatedFailure& failure) {
  return failure.where.file + ":" + std::to_string(failure.where.place.line) + ":" +
         std::to_string(failure.where.place.column) + ": " + failure.message;
}

}  // namespace tarnel::site
