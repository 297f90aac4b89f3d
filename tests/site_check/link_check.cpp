/*
 * Scans the HTML and CSS files below a root directory and reports the references that lead to no
 * file there. check_links drives the work: it gathers the files, extracts addresses with
 * html_references or css_references, and hands each to resolve_reference with the path of the file
 * it stands in. The two extractors are forgiving scanners, not full parsers, so an unclosed quote,
 * tag or comment runs to the end of the text instead of failing. Resolution works on lists of path
 * steps and then asks the file system; nothing is fetched over the network, and no state is kept
 * between calls.
 */
#include "link_check.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "tarnel/utf8.h"

namespace tarnel::site_check {
namespace {

namespace fs = std::filesystem;

// These five characters are the white space of HTML. Unlike std::isspace, the test ignores the
// locale, leaves out the vertical tab and accepts negative char values, which UTF-8 bytes can
// give.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes outside A to Z pass unchanged, so UTF-8 sequences survive lowering.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), ascii_lower);
  return result;
}

// `prefix` must be given in lower case, because only `text` is lowered. `at` must not exceed
// text.size(), or the unsigned subtraction wraps round and the length test passes wrongly.
bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// `needle` must be lower case here too. A start beyond the end of the text finds nothing.
std::size_t find_ignoring_case(std::string_view text, std::size_t from, std::string_view needle) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (starts_with_ignoring_case(text, at, needle)) return at;
  }
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// A reference to no scalar value (zero, a surrogate, past U+10FFFF) is U+FFFD to the browser.
void append_reference(std::string& out, std::uint32_t code_point) {
  if (code_point == 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = 0xFFFD;
  }
  utf8::append(out, static_cast<char32_t>(code_point));
}

// Takes what stands between "&#" and ";", such as "38" or "x26", which both give 38. Anything
// malformed gives nothing, and the caller then leaves the text as written.
std::optional<std::uint32_t> numeric_reference(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // Eight digits are the most that cannot overflow: eight hexadecimal ones just fill 32 bits.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') digit = ascii_lower(c) - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Attribute values may hold character references; "&amp;" in an address is an "&" to the browser.
std::string decode_character_references(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    // An "&" with no ";" within the next 12 characters is taken literally, as in "?a=1&b=2". The
    // bound also keeps a distant ";" from being read as the end of a reference.
    if (end == std::string_view::npos || end - i > 12) {
      out.push_back(text[i]);
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    bool decoded = false;
    if (!name.empty() && name.front() == '#') {
      if (auto value = numeric_reference(name.substr(1))) {
        append_reference(out, *value);
        decoded = true;
      }
    } else {
      for (const auto& [entity, character] : kNamed) {
        if (name == entity) {
          out.push_back(character);
          decoded = true;
        }
      }
    }
    // Jumping to the ";" means decoded text is not decoded again: "&amp;lt;" becomes "&lt;", not
    // "<". An unknown reference loses nothing, as its "&" is copied and the scan goes on with the
    // next character.
    if (decoded) i = end;
    else out.push_back(text[i]);
  }
  return out;
}

// Reads one HTML tag starting at `at` (just after "<") and returns the position after it.
std::size_t read_tag(std::string_view html, std::size_t at, std::string& tag_name,
                     std::vector<std::string>& references) {
  std::size_t i = at;
  while (i < html.size() && !is_ascii_space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
  tag_name = lowered(html.substr(at, i - at));
  while (i < html.size()) {
    while (i < html.size() && (is_ascii_space(html[i]) || html[i] == '/')) ++i;
    // At the end of the text this returns one past its size. Callers must therefore compare
    // positions with "<", as html_references does, and not with "!=".
    if (i >= html.size() || html[i] == '>') return i + 1;
    const std::size_t name_start = i;
    while (i < html.size() && !is_ascii_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    const std::string name = lowered(html.substr(name_start, i - name_start));
    while (i < html.size() && is_ascii_space(html[i])) ++i;
    // An attribute without a value, such as "defer". The position is already at the next name or
    // at the end of the tag, so nothing is skipped.
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && is_ascii_space(html[i])) ++i;
    std::string_view value;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      const char quote = html[i];
      // Searching for the same quote lets the value hold ">" and the other kind of quote without
      // ending the tag.
      const std::size_t close = html.find(quote, i + 1);
      const std::size_t value_end = close == std::string_view::npos ? html.size() : close;
      value = html.substr(i + 1, value_end - i - 1);
      i = close == std::string_view::npos ? html.size() : close + 1;
    } else {
      // A "/" does not end an unquoted value, though it ends a name: href=/a/b is read whole.
      const std::size_t value_start = i;
      while (i < html.size() && !is_ascii_space(html[i]) && html[i] != '>') ++i;
      value = html.substr(value_start, i - value_start);
    }
    if (name == "href" || name == "src") references.push_back(decode_character_references(value));
  }
  return html.size();
}

// The content of these elements is text, not markup, so a "<a href=" within a script string must
// not count as a reference.
bool is_raw_text_element(std::string_view tag_name) {
  return tag_name == "script" || tag_name == "style" || tag_name == "title" || tag_name == "textarea";
}

std::size_t skip_past(std::string_view text, std::size_t from, std::string_view end) {
  const std::size_t found = text.find(end, from);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

// The colon counts only if a letter comes first and scheme characters alone stand before it.
// "mailto:x" has a scheme; "a/b:c" has none because of the "/", nor has "12:30" because of the
// leading digit.
bool has_scheme(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  const std::string_view scheme = reference.substr(0, colon);
  const char first = ascii_lower(scheme.front());
  return first >= 'a' && first <= 'z' && std::all_of(scheme.begin(), scheme.end(), is_scheme_char);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" without two hexadecimal digits after it is kept as it is. "my%20page.html" becomes "my
// page.html".
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The steps of `address` applied to `base` (both "/"-separated, relative to the root), or nothing when
// ".." climbs above the root.
std::optional<std::vector<std::string>> walk_steps(std::vector<std::string> base, std::string_view address) {
  std::size_t start = 0;
  while (start <= address.size()) {
    std::size_t end = address.find('/', start);
    if (end == std::string_view::npos) end = address.size();
    const std::string_view step = address.substr(start, end - start);
    // With base {"blog"}, "../img/a.png" first empties the list and then gives {"img", "a.png"}.
    // One more ".." would find it empty and give nothing.
    if (step == "..") {
      if (base.empty()) return std::nullopt;
      // Empty steps are dropped along with ".", so a leading, doubled or trailing "/" adds nothing
      // to the list.
      base.pop_back();
    } else if (!step.empty() && step != ".") {
      base.emplace_back(step);
    }
    // After the last step this is one past the size, which ends the loop.
    start = end + 1;
  }
  return base;
}

std::string joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const std::string& step : steps) {
    if (!out.empty()) out.push_back('/');
    out += step;
  }
  return out;
}

std::string read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Meant for targets that failed: whatever is not OutsideSite gets the second text, so check_links
// calls it after ruling out Found.
std::string reason_for(Target target) {
  return target == Target::OutsideSite ? "climbs above the root of the site" : "names no file of the site";
}

}  // namespace

std::vector<std::string> html_references(std::string_view html) {
  std::vector<std::string> references;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t open = html.find('<', i);
    if (open == std::string_view::npos) break;
    // Comments are tested before other "<!" markup because they may contain ">", at which the next
    // branch would stop too early.
    if (html.substr(open, 4) == "<!--") {
      i = skip_past(html, open + 4, "-->");
    } else if (open + 1 < html.size() && (html[open + 1] == '!' || html[open + 1] == '?' || html[open + 1] == '/')) {
      i = skip_past(html, open + 1, ">");
    } else {
      std::string tag_name;
      i = read_tag(html, open + 1, tag_name, references);
      if (is_raw_text_element(tag_name)) {
        // tag_name is already lowered, as find_ignoring_case requires. The scan resumes at the
        // "</" itself, and the next round skips it as an end tag.
        const std::size_t close = find_ignoring_case(html, i, "</" + tag_name);
        i = close == std::string_view::npos ? html.size() : close;
      }
    }
  }
  return references;
}

std::vector<std::string> css_references(std::string_view css) {
  std::vector<std::string> references;
  std::size_t i = 0;
  while (i < css.size()) {
    // Skipping comments first keeps addresses in disabled rules out of the result.
    if (css.substr(i, 2) == "/*") {
      i = skip_past(css, i + 2, "*/");
      continue;
    }
    const bool is_url = starts_with_ignoring_case(css, i, "url(");
    const bool is_import = starts_with_ignoring_case(css, i, "@import");
    if (!is_url && !is_import) {
      ++i;
      continue;
    }
    i += is_url ? 4 : 7;
    while (i < css.size() && is_ascii_space(css[i])) ++i;
    if (is_import && starts_with_ignoring_case(css, i, "url(")) continue;  // read by the url( branch
    if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
      const char quote = css[i];
      const std::size_t close = css.find(quote, i + 1);
      const std::size_t end = close == std::string_view::npos ? css.size() : close;
      references.emplace_back(css.substr(i + 1, end - i - 1));
      // Past a quoted url( value the ")" is still unread; the loop steps over it like any other
      // character.
      i = end + 1;
    } else if (is_url) {
      const std::size_t close = css.find(')', i);
      const std::size_t end = close == std::string_view::npos ? css.size() : close;
      references.emplace_back(trimmed(css.substr(i, end - i)));
      i = end + 1;
    }
  }
  return references;
}

// `referring_file` must be a path relative to `root` that does not climb above it, as check_links
// supplies. For "posts/a.html", the reference "../css/site.css?v=3" resolves to "css/site.css".
Resolution resolve_reference(const fs::path& root, std::string_view referring_file, std::string_view reference) {
  std::string_view address = trimmed(reference);
  if (address.empty() || address.front() == '#') return {Target::SamePage, std::string(referring_file)};
  if (address.substr(0, 2) == "//" || has_scheme(address)) return {Target::External, {}};
  // The query and fragment are cut before percent decoding, so that a "%23" or "%3F" in a file
  // name stays part of the name.
  address = address.substr(0, address.find_first_of("?#"));

  std::vector<std::string> base;
  // An address starting with "/" keeps the empty base and so counts from the root of the site;
  // others start from the folder of the referring file.
  if (address.empty() || address.front() != '/') {
    const auto directory = walk_steps({}, referring_file);
    base = *directory;
    if (!base.empty()) base.pop_back();  // the referring file's own name
  }
  // Decoding comes before the split into steps, so an encoded ".." is held to the root like a
  // plain one.
  const auto steps = walk_steps(std::move(base), percent_decoded(address));
  if (!steps) return {Target::OutsideSite, {}};

  std::string relative = joined(*steps);
  std::error_code error;
  const fs::path candidate = root / relative;
  // A folder stands for its index.html, as web servers commonly serve it: "/" becomes "index.html"
  // and "posts/" becomes "posts/index.html". The error_code overloads make a path that does not
  // exist a plain false instead of an exception.
  if (fs::is_directory(candidate, error)) {
    relative = relative.empty() ? "index.html" : relative + "/index.html";
    return {fs::is_regular_file(root / relative, error) ? Target::Found : Target::Missing, relative};
  }
  return {fs::is_regular_file(candidate, error) ? Target::Found : Target::Missing, relative};
}

LinkReport check_links(const fs::path& root) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = lowered(entry.path().extension().string());
    if (entry.is_regular_file() && (extension == ".html" || extension == ".htm" || extension == ".css")) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting makes the report the same from run to run.
  std::sort(files.begin(), files.end());

  LinkReport report;
  for (const fs::path& file : files) {
    // The generic form uses "/" on every platform, which walk_steps relies on to split the path.
    const std::string relative = fs::relative(file, root).generic_string();
    const std::string text = read_whole_file(file);
    const bool is_css = lowered(file.extension().string()) == ".css";
    ++report.files;
    for (const std::string& reference : is_css ? css_references(text) : html_references(text)) {
      const Resolution resolution = resolve_reference(root, relative, reference);
      // External and same-page references are left out of the count, so report.references tells
      // how many were really looked up within the site, repeats included.
      if (resolution.target == Target::External || resolution.target == Target::SamePage) continue;
      ++report.references;
      if (resolution.target != Target::Found) {
        report.broken.push_back({relative, reference, reason_for(resolution.target)});
      }
    }
  }
  return report;
}

}  // namespace tarnel::site_check
