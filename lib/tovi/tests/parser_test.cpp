/*
 * Checks declaring, parsing and querying through the public ArgumentStore, for both the word
 * syntax and Syntax::Options. Helpers build a store with known declarations and turn a parse into
 * one line of text, either the results or the error message, so most tests are tables of arguments
 * and expected lines. Table rows get a new store each, because a store that holds results refuses
 * to parse again. Tests that depend on this refusal, or on queries after a parse, keep one store
 * and run their steps in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovi/tovi.h"

namespace tovi {
namespace {

/// A store declaring the five commands of the Tarnel front end, in its order.
ArgumentStore command_store() {
  // The five names start with different characters, so in this store "-b", "-t", "-c", "-v" and
  // "-h" each resolve to one name.
  ArgumentStore store("Tarnel", "0.2.1");
  EXPECT_TRUE(store.add_argument("build", true, "builds a Tarnel project"));
  EXPECT_TRUE(store.add_argument("test", true, "tests whether a Tarnel project can be built"));
  EXPECT_TRUE(store.add_argument("clean", true, "cleans a Tarnel project"));
  EXPECT_TRUE(store.add_argument("version", false, "displays version information"));
  EXPECT_TRUE(store.add_argument("help", false, "displays usage information"));
  return store;
}

/// The parse results as "build=site version", or "error: MESSAGE".
std::string parse_outcome(ArgumentStore& store, const std::vector<std::string>& arguments) {
  tarnel::Status parsed = store.parse(arguments);
  if (!parsed) return "error: " + parsed.error();
  std::string out;
  for (const ParsedArgument& argument : store.parsed()) {
    // Compares addresses, not values, so a repeated result equal to the first still gets its
    // separating space.
    if (&argument != &store.parsed().front()) out += ' ';
    out += argument.name;
    // Prints '=' for empty data too, which keeps "clean=" (empty data word) apart from "clean" (no
    // data).
    if (argument.data) out += '=' + *argument.data;
  }
  return out;
}

struct ParseCase {
  std::vector<std::string> arguments;
  const char* expected;
};

// Takes a function rather than a store, so that every row can parse with a store of its own.
void expect_outcomes(const std::vector<ParseCase>& cases, ArgumentStore (*make_store)()) {
  for (const ParseCase& c : cases) {
    ArgumentStore store = make_store();
    EXPECT_EQ(parse_outcome(store, c.arguments), c.expected) << testing::PrintToString(c.arguments);
  }
}

TEST(ToviParse, MatchesWordsLongNamesAndLetters) {
  // "-vh" lexes into two letters and so gives two results. Lone dashes yield no tokens and vanish,
  // while "site/-x" does not begin with a dash and stays one data word.
  expect_outcomes(
      {
          {{"build", "site"}, "build=site"},
          {{"--build", "site"}, "build=site"},
          {{"-b", "site"}, "build=site"},
          {{"-t", "a/b/"}, "test=a/b/"},
          {{"clean", ""}, "clean="},
          {{"version"}, "version"},
          {{"--version"}, "version"},
          {{"-v"}, "version"},
          {{"-h"}, "help"},
          {{"-vh"}, "version help"},
          {{"version", "build", "site"}, "version build=site"},
          {{"build", "a", "build", "b"}, "build=a build=b"},
          {{"-", "version", "-"}, "version"},
          {{"build", "site/-x"}, "build=site/-x"},
          {{"-"}, ""},
          {{}, ""},
      },
      command_store);
}

TEST(ToviParse, FailsWithTheMessageNamingTheTokenAsLexed) {
  // In "build -" the dash gives no token, so the stream ends before the data. In "-bt" the "t" is
  // a Short token, not a plain word, so "b" is left without data. A bare "b" is a Value and is
  // looked up as a full name, not as a letter.
  expect_outcomes(
      {
          {{"build"}, "error: Unexpected end of token stream."},
          {{"-b"}, "error: Unexpected end of token stream."},
          {{"build", "-"}, "error: Unexpected end of token stream."},
          {{"build", "help"}, "error: Expected data for argument \"build\"!"},
          {{"build", "clean"}, "error: Expected data for argument \"build\"!"},
          {{"--build", "-x"}, "error: Expected data for argument \"build\"!"},
          {{"-b", "--site"}, "error: Expected data for argument \"b\"!"},
          {{"-bt"}, "error: Expected data for argument \"b\"!"},
          {{"build", "site", "extra"}, "error: Unrecognized argument: \"extra\""},
          {{"--"}, "error: Unrecognized argument: \"\""},
          {{""}, "error: Unrecognized argument: \"\""},
          {{"--nope"}, "error: Unrecognized argument: \"nope\""},
          {{"---build", "x"}, "error: Unrecognized argument: \"-build\""},
          {{"--build=site"}, "error: Unrecognized argument: \"build=site\""},
          {{"b", "site"}, "error: Unrecognized argument: \"b\""},
          {{"Build", "site"}, "error: Unrecognized argument: \"Build\""},
          {{"-x"}, "error: Could not find argument for letter \"x\"!"},
          {{"-5"}, "error: Could not find argument for letter \"5\"!"},
          {{"-v\xC3\xA9"}, "error: Could not find argument for letter \"\xC3\xA9\"!"},
          {{"version", "-B"}, "error: Could not find argument for letter \"B\"!"},
      },
      command_store);
}

// "test" and "tidy" share a letter, "été" starts with a two-byte character, and the empty name has
// no first character at all.
ArgumentStore store_with_shared_letter() {
  ArgumentStore store("p", "1");
  EXPECT_TRUE(store.add_argument("test", false, "a"));
  EXPECT_TRUE(store.add_argument("tidy", true, "b"));
  EXPECT_TRUE(store.add_argument("\xC3\xA9t\xC3\xA9", false, "c"));  // été
  EXPECT_TRUE(store.add_argument("", false, "d"));
  return store;
}

TEST(ToviParse, ResolvesALetterOnlyWhenExactlyOneNameStartsWithIt) {
  // The empty name is declared here, so the empty word after "tidy" counts as a name and is
  // refused as data; the command store accepts it after "clean". The outcome " test" is the empty
  // name, the separator and then "test".
  expect_outcomes(
      {
          {{"-t"}, "error: Could not find argument for letter \"t\"!"},
          {{"--tidy", "x", "test"}, "tidy=x test"},
          {{"-\xC3\xA9"}, "\xC3\xA9t\xC3\xA9"},
          {{"-e"}, "error: Could not find argument for letter \"e\"!"},
          {{"--", "test"}, " test"},  // "--" names the declared empty name
          {{"tidy", ""}, "error: Expected data for argument \"tidy\"!"},
      },
      store_with_shared_letter);
}

TEST(ToviParse, SecondParseFailsOnlyAfterOneThatYieldedResults) {
  ArgumentStore store = command_store();
  EXPECT_EQ(parse_outcome(store, {"build"}), "error: Unexpected end of token stream.");
  EXPECT_TRUE(store.parsed().empty());  // a failed parse keeps nothing it had matched
  // "version" had already matched when "-x" failed, so this shows that partial results are
  // dropped.
  EXPECT_EQ(parse_outcome(store, {"version", "-x"}), "error: Could not find argument for letter \"x\"!");
  EXPECT_TRUE(store.parsed().empty());
  // "-" succeeds without a result, so the store still accepts the next parse.
  EXPECT_EQ(parse_outcome(store, {"-"}), "");
  EXPECT_EQ(parse_outcome(store, {"help"}), "help");
  EXPECT_EQ(parse_outcome(store, {"help"}), "error: Arguments already parsed.");
  // The check for earlier results comes before matching, so the unknown name is not what gets
  // reported.
  EXPECT_EQ(parse_outcome(store, {"--bad"}), "error: Arguments already parsed.");

  // Declaring stays possible after a parse, but it neither adds to the results nor marks the new
  // name as set.
  EXPECT_TRUE(store.add_argument("late", false, "declared after parsing"));
  ASSERT_EQ(store.parsed().size(), 1u);
  EXPECT_FALSE(store.is_set("late"));
}

TEST(ToviDeclarations, AreUniqueAndReturnedAsCopies) {
  ArgumentStore store("p", "1");
  EXPECT_EQ(store.get_argument("build").error(), "No arguments set.");
  ASSERT_TRUE(store.add_argument("build", true, "builds"));
  // The name alone decides: a different takes_data and description do not make it a new argument.
  // The comparison below shows that the first declaration was kept.
  EXPECT_EQ(store.add_argument("build", false, "again").error(), "The argument \"build\" has already been set.");
  EXPECT_EQ(store.get_argument("Build").error(), "The argument \"Build\" was not set.");
  // ASSERT stops the test here, because the next line dereferences the result.
  ASSERT_TRUE(store.get_argument("build"));
  EXPECT_EQ(*store.get_argument("build"), (ArgumentSpec{"build", "builds", true}));
  EXPECT_EQ(store.arguments().size(), 1u);
}

TEST(ToviQueries, AnswerFromTheFirstMatchingResult) {
  ArgumentStore store = command_store();
  EXPECT_EQ(store.get_parsed("build").error(), "Arguments not parsed yet.");
  EXPECT_EQ(store.get_data("build").error(), "Arguments not parsed yet.");
  EXPECT_FALSE(store.is_set("build"));

  // Gives "build" twice, once as a word and once with dashes, so the queries below can tell the
  // first result from a later one.
  ASSERT_TRUE(store.parse({"-v", "build", "a", "--build", "b"}));
  EXPECT_TRUE(store.is_set("build"));
  EXPECT_TRUE(store.is_set("version"));
  EXPECT_FALSE(store.is_set("test"));
  // "b" is both a data word here and the letter of "build", yet is_set compares full names of
  // results.
  EXPECT_FALSE(store.is_set("b"));
  EXPECT_EQ(*store.get_parsed("build"), (ParsedArgument{"build", "a"}));
  EXPECT_EQ(*store.get_parsed("version"), (ParsedArgument{"version", std::nullopt}));
  EXPECT_EQ(*store.get_data("build"), "a");
  EXPECT_EQ(store.get_data("version").error(), "Data could not be retrieved.");
  EXPECT_EQ(store.get_parsed("clean").error(), "The argument \"clean\" was not parsed.");
  EXPECT_EQ(store.get_data("clean").error(), "The argument \"clean\" was not parsed.");
  // An undeclared name gets the same message as a declared one that was not given; get_data does
  // not tell them apart.
  EXPECT_EQ(store.get_data("nothing").error(), "The argument \"nothing\" was not parsed.");
}

TEST(ToviQueries, GetDataWithNothingDeclaredSaysNotParsed) {
  ArgumentStore store("p", "1");
  // A lone "-" yields no tokens, so the parse succeeds even with nothing declared.
  EXPECT_TRUE(store.parse({"-"}));
  EXPECT_EQ(store.get_data("x").error(), "Arguments not parsed yet.");
  EXPECT_EQ(parse_outcome(store, {"x"}), "error: Unrecognized argument: \"x\"");
}

/// A store of Syntax::Options: flags with and without letters, options that take data.
ArgumentStore option_store() {
  ArgumentStore store("serve", "1", Syntax::Options);
  EXPECT_TRUE(store.add_option("help", "h", false, ""));
  // Declared without a letter, so "-c" must stay unknown although the name starts with "c".
  EXPECT_TRUE(store.add_option("check", "", false, ""));
  EXPECT_TRUE(store.add_option("port", "p", true, ""));
  EXPECT_TRUE(store.add_option("allowed-host", "", true, ""));
  return store;
}

/// The options as "name=data name", then " | " and the operands; or "error: MESSAGE".
std::string options_outcome(const std::vector<std::string>& arguments) {
  ArgumentStore store = option_store();
  std::string out = parse_outcome(store, arguments);
  // An error is returned as it is, without the operand separator.
  if (out.starts_with("error: ")) return out;
  // The bar is printed even when no operands follow, so "port= |" shows empty data and an empty
  // operand list.
  out += " |";
  for (const std::string& operand : store.operands()) out += " " + operand;
  return out;
}

TEST(ToviOptions, ReadsDashedOptionsTheirDataAndOperands) {
  // "-p80" lexes into the three letters p, 8 and 0, and a group is no option, so data cannot be
  // attached to a letter. An unknown option is reported in full, as in "--unknown=1", while
  // "--check=yes" is known and is named without its data.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"site", "--port", "80"}, "port=80 | site"},
      {{"--port=80", "site"}, "port=80 | site"},
      {{"-p", "-1", "--check"}, "port=-1 check |"},  // data is the next argument, whatever it is
      {{"--port", "--check"}, "port=--check |"},
      {{"--port="}, "port= |"},
      {{"-h", "help", "-"}, "help | help -"},  // names are options only with dashes
      {{"--allowed-host", "a", "--allowed-host=b"}, "allowed-host=a allowed-host=b |"},
      {{"--", "--port", "-h"}, " | --port -h"},
      {{"a", "--", "--"}, " | a --"},
      {{}, " |"},
      {{"--unknown"}, "error: unknown option --unknown"},
      {{"--unknown=1"}, "error: unknown option --unknown=1"},
      {{"-x"}, "error: unknown option -x"},
      {{"-c"}, "error: unknown option -c"},  // no declared letter
      {{"-hp"}, "error: unknown option -hp"},  // no groups of letters
      {{"-p80"}, "error: unknown option -p80"},
      {{"---port", "1"}, "error: unknown option ---port"},
      {{"site", "--port"}, "error: the option --port needs a value"},
      {{"-p"}, "error: the option -p needs a value"},
      {{"--check=yes"}, "error: the option --check takes no value"},
      {{"--help="}, "error: the option --help takes no value"},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(options_outcome(arguments), expected) << testing::PrintToString(arguments);
  }
}

TEST(ToviOptions, LettersAreDeclaredOnceAndDataComesInOrder) {
  ArgumentStore store = option_store();
  EXPECT_EQ(store.add_option("other", "h", false, "").error(), "The letter \"h\" has already been set.");
  // The letter "q" is free, so this one fails on the name; the add before it had a free name and
  // failed on the letter.
  EXPECT_EQ(store.add_option("port", "q", true, "").error(), "The argument \"port\" has already been set.");
  // The operand "x" between the two ports does not end option reading, and both spellings are
  // collected under "port".
  ASSERT_TRUE(store.parse({"--port", "1", "x", "-p", "2"}));
  EXPECT_EQ(store.get_all_data("port"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(*store.get_data("port"), "1");
  EXPECT_EQ(store.get_all_data("check"), std::vector<std::string>{});
  // The results of the parse above are still held, so even a plain operand is refused.
  EXPECT_EQ(store.parse({"x"}).error(), "Arguments already parsed.");
}

}  // namespace
}  // namespace tovi
