/*
 * Checks the help and version texts that a store derives from its declarations. Stores are built
 * from short declaration tables, and the full text is compared, so line order, padding and
 * descriptions are all covered. No parsing is needed, as both texts depend on the declarations and
 * the store's name and version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovi/tovi.h"

namespace tovi {
namespace {

struct Declaration {
  const char* name;
  bool takes_data;
  const char* description;
};

ArgumentStore store_declaring(const std::vector<Declaration>& declarations) {
  ArgumentStore store("Tarnel", "0.2.1");
  // add_argument accepts an empty name; it is help_text that fails on it later.
  for (const Declaration& d : declarations) EXPECT_TRUE(store.add_argument(d.name, d.takes_data, d.description));
  return store;
}

TEST(ToviHelpText, ListsTheCommandsLongestFirstWithLaterEqualsBeforeEarlier) {
  const ArgumentStore store = store_declaring({
      {"build", true, "builds a Tarnel project"},
      {"test", true, "tests whether a Tarnel project can be built"},
      {"clean", true, "cleans a Tarnel project"},
      {"version", false, "displays version information"},
      {"help", false, "displays usage information"},
  });
  // The entries for "clean" and "build" are both 21 characters long, so the later declaration
  // comes first. "version" has 20 and gets one space of padding before the fixed two; "help" has
  // 14 and gets seven.
  EXPECT_EQ(*store.help_text(),
            "-c --clean clean DATA  cleans a Tarnel project\n"
            "-b --build build DATA  builds a Tarnel project\n"
            "-v --version version   displays version information\n"
            "-t --test test DATA    tests whether a Tarnel project can be built\n"
            "-h --help help         displays usage information");
  EXPECT_EQ(store.version_text(), "Tarnel v.0.2.1");
}

struct HelpCase {
  std::vector<Declaration> declarations;
  const char* expected;
};

TEST(ToviHelpText, DerivesEachLineFromTheDeclarations) {
  const HelpCase cases[] = {
      {{{"a", false, "only"}}, "-a --a a  only"},
      {{{"go", true, ""}}, "-g --go go DATA  "},
      // The longer name's line shows the description of the name declared first inside it.
      {{{"test", false, "short"}, {"testing", false, "long"}},
       "-t --testing testing  short\n"
       "-t --test test        short"},
      {{{"testing", false, "long"}, {"test", false, "short"}},
       "-t --testing testing  long\n"
       "-t --test test        short"},
      // Widths count characters: "-é --été été" is 12 characters but 15 bytes.
      {{{"ab", false, "x"}, {"\xC3\xA9t\xC3\xA9", false, "y"}},
       "-\xC3\xA9 --\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9  y\n"
       "-a --ab ab    x"},
      // Placeholder marks inside names and descriptions are plain text.
      {{{"{}", false, "{} x"}}, "-{ --{} {}  {} x"},
  };
  for (const HelpCase& c : cases) {
    const ArgumentStore store = store_declaring(c.declarations);
    const tarnel::Result<std::string> text = store.help_text();
    // Stops before the dereference below if no text was produced, and shows the message instead.
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(ToviHelpText, FailsWithoutDeclarationsOrWithAnEmptyName) {
  // The two failures differ: an empty store has no longest entry, while a single empty name spoils
  // the whole text even beside a valid "build".
  EXPECT_EQ(store_declaring({}).help_text().error(), "Could not get longest message.");
  EXPECT_EQ(store_declaring({{"build", true, "b"}, {"", false, "empty"}}).help_text().error(),
            "Could not get first letter.");
}

TEST(ToviVersionText, JoinsNameAndVersionAsTheyAre) {
  EXPECT_EQ(ArgumentStore("Tarnel", "0.2.1").version_text(), "Tarnel v.0.2.1");
  EXPECT_EQ(ArgumentStore("", "").version_text(), " v.");
  // Braces in the name or version are copied as they are and not filled in as placeholders.
  EXPECT_EQ(ArgumentStore("a{}", "{}").version_text(), "a{} v.{}");
}

}  // namespace
}  // namespace tovi
