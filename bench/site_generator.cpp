// Writes a synthetic Tarnel project of N posts: realistic post bodies, a front page whose layout lists every
// post, a navigation data file and a static folder that the build copies.
//
//   site_generator DIR N

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Ends the program on failure, so callers need no check. A file that did not open makes the
// insertion fail too, so the one test below covers both. The directory must exist already, as a
// stream creates none.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

// The result is ignored so that a second run over the same DIR works; a directory that is really
// missing shows up when write_file fails inside it.
void make_dir(const std::string& path) { ::mkdir(path.c_str(), 0777); }

// The count of 16 is repeated as the modulus in words(); change both together.
const char* const kWords[] = {"static", "site", "layout", "page", "render", "markup", "output", "build",
                              "config", "listing", "author", "reader", "garden", "river", "lantern", "quiet"};

// Picks words by arithmetic alone, so each run writes the same text. The step of 7 shares no
// factor with 16, so all 16 words pass before one repeats. Seed 1 starts at 31 % 16 = 15, then 6,
// then 13: "quiet output river". Seeds that are 16 apart give the same words.
std::string words(unsigned seed, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[(seed * 31u + static_cast<unsigned>(i) * 7u) % 16u];
  }
  return out;
}

std::string post(unsigned n) {
  const std::string id = std::to_string(n);
  std::string text;
  text += "\"title\" >~< \"Post number " + id + "\"\n";
  text += "\"layout\" >~< \"post\"\n";
  text += "\"description\" >~< \"A synthetic post about " + words(n, 3) + "\"\n";
  // Days run from 1 to 28 without padding and writers from 0 to 49, so both repeat across posts:
  // post 61 gets day 6 and Writer 11.
  text += "\"user_config\" >~< |\n  \"date\" >~< \"2026-01-" + std::to_string(1 + n % 28) +
          "\"\n  \"author\" >~< \"Writer " + std::to_string(n % 50) + "\"\n|\n";
  text += "(^-^)\n";
  text += "<3 Post number " + id + "\n";
  text += "# A comment that never reaches the output.\n";
  for (unsigned p = 0; p < 4; ++p) {
    // Each paragraph links to one of the next four posts, wrapping at 1000: post 998 links to 999,
    // 0, 1 and 2.
    text += words(n + p, 12) + ", with _" + words(n + p + 1, 2) + "_ and *" + words(n + p + 2, 3) +
            "* and code <x + " + std::to_string(p) + "> and a >(%[link][" + words(n + p, 2) +
            "][/posts/post-" + std::to_string((n + p + 1) % 1000) + "])< here. " + words(n + p + 3, 20) + ".\n";
  }
  text += "<3<3 A list\n";
  for (unsigned i = 0; i < 5; ++i) text += "~item " + std::to_string(i) + " about _" + words(n + i, 2) + "_\n";
  text += ">($[An image][/static/img/picture.svg])<\n";
  text += words(n * 3, 40) + ".\n";
  return text;
}

// Leaves body and html open for kFooter to close, so a layout has to put its own markup between
// the two. The navigation loop reads the items that main writes to data/nav.vkd.
constexpr const char* kHeader =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
    "  <title>{ page.data.title } · { site.config.user_config.site_name }</title>\n"
    "  <link rel=\"stylesheet\" href=\"/static/css/site.css\">\n</head>\n<body>\n  <nav>\n"
    "  {{- for link in data.nav.items }}\n    <a href=\"{ link.url }\">{ link.name }</a>\n"
    "  {{- endfor }}\n  </nav>\n";

constexpr const char* kFooter =
    "  <footer>{ site.config.user_config.author }</footer>\n</body>\n</html>\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: site_generator DIR N\n";
    return 2;
  }
  const std::string dir = argv[1];
  // Text that is no number gives 0, which still writes the whole project, only without posts.
  const unsigned count = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  // mkdir makes one level at a time, so parents come before children; the empty entry is DIR
  // itself, whose parent must exist.
  for (const char* sub : {"", "/posts", "/layouts", "/data", "/static", "/static/css", "/static/img"}) {
    make_dir(dir + sub);
  }
  // The names set here are used elsewhere: "posts" is the list the home layout loops over, and
  // site_name and author fill kHeader and kFooter.
  write_file(dir + "/config.vkd",
             "\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"static\"]\n\"iter_content\" >~< [\"posts\"]\n"
             "\"user_config\" >~< |\n  \"site_name\" >~< \"Synthetic\"\n  \"author\" >~< \"the bench\"\n|\n");
  write_file(dir + "/data/nav.vkd",
             "\"items\" >~< [\n  | \"name\" >~< \"Home\" \"url\" >~< \"/\" |,\n"
             "  | \"name\" >~< \"About\" \"url\" >~< \"/about\" |,\n]\n");
  write_file(dir + "/static/css/site.css", "body { margin: 0 auto; max-width: 40rem; }\n");
  write_file(dir + "/static/img/picture.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>\n");
  // Made a std::string first, because two plain character pointers cannot be joined with +.
  write_file(dir + "/layouts/post.layout",
             std::string(kHeader) +
                 "  <article>\n    <h1>{ page.data.title }</h1>\n"
                 "    {{- with page.data.user_config as meta }}\n    <p>{ meta.date } by { meta.author }</p>\n"
                 "    {{- endwith }}\n    { page.content }\n  </article>\n" +
                 kFooter);
  write_file(dir + "/layouts/home.layout",
             std::string(kHeader) +
                 "  <h1>{ page.data.title }</h1>\n  { page.content }\n  <ul>\n"
                 "  {{- for p in site.iter_content.posts }}\n    <li><a href=\"{ p.url }\">{ p.data.title }</a></li>\n"
                 "  {{- endfor }}\n  </ul>\n" +
                 kFooter);
  write_file(dir + "/layouts/about.layout", std::string(kHeader) + "  { page.content }\n" + kFooter);
  write_file(dir + "/index.epellum",
             "\"title\" >~< \"Home\"\n\"layout\" >~< \"home\"\n\"description\" >~< \"Front page\"\n(^-^)\n"
             "<3 All posts\nEvery post of the site, listed by the layout.\n");
  write_file(dir + "/about.epellum",
             "\"title\" >~< \"About\"\n\"layout\" >~< \"about\"\n\"description\" >~< \"About\"\n(^-^)\n"
             "A synthetic site for measuring _Tarnel_.\n");
  for (unsigned n = 0; n < count; ++n) {
    write_file(dir + "/posts/post-" + std::to_string(n) + ".epellum", post(n));
  }
  return 0;
}
