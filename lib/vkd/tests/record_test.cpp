/*
 * Checks how VKD text is read into records by a table of field names, shapes and required flags.
 * Each reader hands its text and table to read_vkd_record, then builds a struct by taking values
 * by their position in that table. The show overloads turn the struct or its error into text,
 * which the tests compare with an expected string. The last tests call read_vkd_record directly,
 * to pin which failure is reported first and how take treats a wrong type or index.
 */
#include "vkd/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "dump.h"
#include "vkd/vkd.h"

namespace vkd {
namespace {

using testing::dump;

// Three records of the shapes that the site reads (a configuration, a front matter, a data file). The
// library cannot depend on the site, so they are declared here; the site's own tables are declared once
// in tarnel/site/records.h and tarnel/content/content.h, and the VKD fuzz target reads those.

struct ProjectConfig {
  std::string dist_dir;
  std::optional<VkdStringList> copy_files;
  std::optional<VkdStringList> iter_content;
  std::optional<VkdStringMap> user_config;
};

// An entry's position is the index that read_project_config passes to take, so reordering the
// table means changing those calls too. The flag marks a required field: only dist_dir fails the
// read when missing.
constexpr VkdFieldSpec kProjectConfigFields[] = {
    {"dist_dir", VkdShape::String, true},
    {"copy_files", VkdShape::StringList, false},
    {"iter_content", VkdShape::StringList, false},
    {"user_config", VkdShape::StringMap, false},
};

tarnel::Result<ProjectConfig> read_project_config(std::string_view text) {
  auto record = read_vkd_record(text, kProjectConfigFields);
  // Puts the message in quotes after "VKD error:" and escapes the quotes inside it, so this
  // reader's expected error texts differ from those of read_front_matter.
  if (!record) return tarnel::fail(vkd_error_text(record.error()));
  // Dereferencing the first value relies on dist_dir being required: a read without it has already
  // failed above. The other three stay optional and are passed on as they come.
  return ProjectConfig{*record->take<std::string>(0), record->take<VkdStringList>(1),
                       record->take<VkdStringList>(2), record->take<VkdStringMap>(3)};
}

struct FrontMatter {
  std::string title, layout, description;
  std::optional<VkdStringMap> user_config;
};

// The order also decides which missing field is named: with only description given, title is
// reported, not layout.
constexpr VkdFieldSpec kFrontMatterFields[] = {
    {"title", VkdShape::String, true},
    {"layout", VkdShape::String, true},
    {"description", VkdShape::String, true},
    {"user_config", VkdShape::StringMap, false},
};

tarnel::Result<FrontMatter> read_front_matter(std::string_view text) {
  auto record = read_vkd_record(text, kFrontMatterFields);
  // Passes the error on unwrapped, so its text has neither the VKD error prefix nor the escaping.
  if (!record) return record.take_failure();
  return FrontMatter{*record->take<std::string>(0), *record->take<std::string>(1),
                     *record->take<std::string>(2), record->take<VkdStringMap>(3)};
}

struct DataFile {
  VkdStringMapList items;
};

constexpr VkdFieldSpec kDataFileFields[] = {{"items", VkdShape::StringMapList, true}};

tarnel::Result<DataFile> read_data_file(std::string_view text) {
  auto record = read_vkd_record(text, kDataFileFields);
  if (!record) return tarnel::fail(vkd_error_text(record.error()));
  return DataFile{*record->take<VkdStringMapList>(0)};
}

// A missing value gives the bare word absent, while a string holding that word would be dumped in
// quotes, so the two stay distinct.
template <class T>
std::string optional_dump(const std::optional<T>& value) {
  return value ? dump(*value) : "absent";
}

std::string show(const ProjectConfig& c) {
  return dump(c.dist_dir) + " " + optional_dump(c.copy_files) + " " +
         optional_dump(c.iter_content) + " " + optional_dump(c.user_config);
}

std::string show(const FrontMatter& f) {
  return dump(f.title) + " " + dump(f.layout) + " " + dump(f.description) + " " +
         optional_dump(f.user_config);
}

std::string show(const DataFile& d) { return dump(d.items); }

template <class T>
std::string show(const tarnel::Result<T>& result) {
  return result ? show(*result) : "error: " + result.error();
}

struct RecordCase {
  const char* input;
  const char* expected;
};

TEST(ProjectConfigRecord, ReadsFieldsInAnyOrderAndSkipsOtherKeys) {
  // Keys match by exact case, so Dist_dir is skipped whatever its value. A skipped key may repeat
  // with another shape, and a dist_dir inside the skipped nested section neither fills the field
  // nor counts as a duplicate. Inside a map a repeated key is allowed and the last value wins: "1"
  // then "2" yields "2".
  const RecordCase cases[] = {
      {"\"dist_dir\" >~< \"public\"\n\"copy_files\" >~< [\"static\", \"robots.txt\"]\n"
       "\"iter_content\" >~< [\"posts\"]\n\"user_config\" >~< | \"author\" >~< \"the editors\" |",
       "\"public\" [\"static\", \"robots.txt\"] [\"posts\"] {author: \"the editors\"}"},
      {"\"dist_dir\" >~< \"dist\"", "\"dist\" absent absent absent"},
      {"# comment\n\"other\" >~< 5 \"other\" >~< [1] \"Dist_dir\" >~< 1 \"dist_dir\" >~< \"d\"",
       "\"d\" absent absent absent"},
      {"\"user_config\" >~< | \"a\" >~< \"1\" \"a\" >~< \"2\" | \"dist_dir\" >~< \"d\"",
       "\"d\" absent absent {a: \"2\"}"},
      {"\"dist_dir\" >~< \"d\" \"nested\" >~< | \"dist_dir\" >~< 1 |",
       "\"d\" absent absent absent"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read_project_config(c.input)), c.expected) << c.input;
}

TEST(ProjectConfigRecord, ReportsFailuresAsVkdErrors) {
  // Positions count from zero: in the third input the quoted a fills 0 to 2, the space is 3 and
  // the question mark 4. Empty text and bare line breaks fail with different messages, while a
  // text holding only a comment gets as far as the check for required fields.
  const RecordCase cases[] = {
      {"", "error: VKD error: \"The supplied string cannot be empty.\""},
      {"\n\n", "error: VKD error: \"Token stream cannot be empty.\""},
      {"\"a\" ? ", "error: VKD error: \"Unexepected character at position \\\"4\\\"!\""},
      {"# only comments", "error: VKD error: \"missing field `dist_dir`\""},
      {"\"Dist_dir\" >~< \"d\"", "error: VKD error: \"missing field `dist_dir`\""},
      {"\"dist_dir\" >~< [\"d\"]",
       "error: VKD error: \"invalid type: sequence, expected a string\""},
      {"\"dist_dir\" >~< \"d\" \"user_config\" >~< | \"n\" >~< 5 |",
       "error: VKD error: \"invalid type: integer `5`, expected a string\""},
      // A field given twice fails even when both values are valid, before the second is read.
      {"\"dist_dir\" >~< \"a\" \"dist_dir\" >~< \"b\"",
       "error: VKD error: \"duplicate field `dist_dir`\""},
      {"\"copy_files\" >~< [\"a\"] \"copy_files\" >~< 5",
       "error: VKD error: \"duplicate field `copy_files`\""},
      // An empty section fails even under a key that names no field.
      {"\"dist_dir\" >~< \"d\" \"extra\" >~< | |", "error: VKD error: \"AST cannot be empty.\""},
      // The first failure wins over a missing field.
      {"\"copy_files\" >~< \"x\"",
       "error: VKD error: \"invalid type: string \\\"x\\\", expected a sequence\""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read_project_config(c.input)), c.expected) << c.input;
}

TEST(FrontMatterRecord, NeedsTitleLayoutAndDescription) {
  // An empty description still counts as given, and a user_config section holding only a comment
  // reads as an empty map, shown as {}, not as absent. A duplicate title is reported ahead of the
  // missing layout.
  const RecordCase cases[] = {
      {"\"title\" >~< \"Hello\" \"layout\" >~< \"post\" \"description\" >~< \"A post\"",
       "\"Hello\" \"post\" \"A post\" absent"},
      {"\"description\" >~< \"\" \"layout\" >~< \"post\" \"title\" >~< \"T\" \"tags\" >~< [\"a\"]"
       " \"user_config\" >~< | # none\n |",
       "\"T\" \"post\" \"\" {}"},
      {"\"title\" >~< \"T\"", "error: missing field `layout`"},
      {"\"description\" >~< \"D\"", "error: missing field `title`"},
      {"\"title\" >~< \"T\" \"layout\" >~< \"L\"", "error: missing field `description`"},
      {"\"title\" >~< \"T\" \"title\" >~< \"U\"", "error: duplicate field `title`"},
      {"\"title\" >~< 5", "error: invalid type: integer `5`, expected a string"},
      {"Some prose.", "error: Unexepected character at position \"0\"!"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read_front_matter(c.input)), c.expected) << c.input;
}

TEST(DataFileRecord, ReadsItemsAsAListOfMaps) {
  // The shape is checked at both levels: a map in place of the list fails expecting a sequence, a
  // string in place of an element fails expecting a map.
  const RecordCase cases[] = {
      {"\"items\" >~< [ | \"name\" >~< \"a\" |, | \"name\" >~< \"b\" | ]",
       "[{name: \"a\"}, {name: \"b\"}]"},
      {"\"other\" >~< 1", "error: VKD error: \"missing field `items`\""},
      {"\"items\" >~< | \"name\" >~< \"a\" |",
       "error: VKD error: \"invalid type: map, expected a sequence\""},
      {"\"items\" >~< [\"a\"]",
       "error: VKD error: \"invalid type: string \\\"a\\\", expected a map\""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read_data_file(c.input)), c.expected) << c.input;
}

// Every field of a record, in table order, each dumped by its shape.
std::string dump_record(tarnel::Result<VkdRecord> record, std::span<const VkdFieldSpec> fields) {
  if (!record) return "error: " + record.error();
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // With no default, a shape added to VkdShape needs its own case here, or its field would show
    // as nothing but the space below.
    switch (fields[i].shape) {
      case VkdShape::String:
        out += optional_dump(record->take<std::string>(i));
        break;
      case VkdShape::StringList:
        out += optional_dump(record->take<VkdStringList>(i));
        break;
      case VkdShape::StringMap:
        out += optional_dump(record->take<VkdStringMap>(i));
        break;
      case VkdShape::StringMapList:
        out += optional_dump(record->take<VkdStringMapList>(i));
        break;
    }
    // Written after the last field as well, so the expected texts of successful reads end in a
    // space.
    out += " ";
  }
  return out;
}

// When several stages fail, the first stage wins: the lexer over the parser, the parser over the
// record; within the record, the first failing key in text order.
TEST(Record, ReportsTheFailureOfTheEarliestStage) {
  struct Case {
    const char* input;
    // Held per case because the table changes the outcome: the same text fails on the integer 5
    // where dist_dir is a string field, but on the empty section where dist_dir names no field and
    // is skipped.
    std::span<const VkdFieldSpec> fields;
    const char* expected;
  };
  const Case cases[] = {
      {"\"dist_dir\" >~< 5 \"x\" >~< ?", kProjectConfigFields,
       "error: Unexepected character at position \"25\"!"},
      {"\"dist_dir\" >~< 5 \"x\" >~<", kProjectConfigFields,
       "error: Unexpected end of token stream:"},
      // A number that does not convert fails the parse, even under a key that names no field.
      {"\"dist_dir\" >~< 5 \"x\" >~< [1, 99999999999999999999999]", kProjectConfigFields,
       "error: number too large to fit in target type"},
      {"\"dist_dir\" >~< 5 \"x\" >~< | |", kProjectConfigFields,
       "error: invalid type: integer `5`, expected a string"},
      {"\"dist_dir\" >~< 5 \"x\" >~< | |", kFrontMatterFields, "error: AST cannot be empty."},
      {"\"dist_dir\" >~< \"d\" \"dist_dir\" >~< | |", kProjectConfigFields,
       "error: duplicate field `dist_dir`"},
      {"\"items\" >~< [ | \"a\" >~< 1 |, | | ]", kDataFileFields,
       "error: invalid type: integer `1`, expected a string"},
      // A skipped value is opened at every depth.
      {"\"x\" >~< | \"y\" >~< [ | \"z\" >~< | | | ] | \"dist_dir\" >~< \"d\"", kProjectConfigFields,
       "error: AST cannot be empty."},
      {"\"x\" >~< | \"y\" >~< [ | \"z\" >~< | # c\n | | ] | \"dist_dir\" >~< \"d\"",
       kProjectConfigFields, "\"d\" absent absent absent "},
      {"\"items\" >~< [ | \"a\" >~< \"1\" \"a\" >~< \"2\" \"b\" >~< \"3\" | ]", kDataFileFields,
       "[{a: \"2\", b: \"3\"}] "},
      // The end of the text closes an open element, its array and its section.
      {"\"items\" >~< [ | \"a\" >~< \"b\"", kDataFileFields, "[{a: \"b\"}] "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump_record(read_vkd_record(c.input, c.fields), c.fields), c.expected) << c.input;
  }
}

TEST(Record, TakesEachValueByItsFieldType) {
  auto record = read_vkd_record("\"dist_dir\" >~< \"d\"", kProjectConfigFields);
  ASSERT_TRUE(record);
  // Both refused takes come before the good one, which shows that they leave the stored value in
  // place.
  EXPECT_EQ(record->take<VkdStringList>(0), std::nullopt);  // not the field's type
  EXPECT_EQ(record->take<std::string>(9), std::nullopt);    // no such field
  EXPECT_EQ(record->take<std::string>(0), "d");
}

}  // namespace
}  // namespace vkd
