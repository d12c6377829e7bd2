// A press under a Latin-1 locale: the toolkit reads file names as UTF-8, so
// the tools must be given the UTF-8 bytes of the chosen path, or another
// file (the one whose name is those characters in Latin-1) is rebuilt. The
// name keeps its characters too; only the status lines follow the terminal.
#include "rebuild/rebuild_pipeline.hpp"

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include "platform/console.hpp"
#include "rebuild/press_scene.hpp"

namespace {

namespace fs = std::filesystem;

// The locale is read once, at its first use: set it before any.
[[maybe_unused]] const bool latin1Environment = [] {
  children::setEnvironment("LC_ALL", "fr_FR.ISO-8859-1");
  return true;
}();

TEST(Latin1Locale, ToolsGetUtf8AndTheTerminalLatin1) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  ASSERT_NE(locale, locale_t{}) << "fr_FR.ISO-8859-1 is not installed (scripts/install-test-locales)";
  ASSERT_STREQ(nl_langinfo_l(CODESET, locale), "ISO-8859-1");
  freelocale(locale);

  press::Scene scene;
  const fs::path utf8 = scene.writePackage("\xC3\xA9t\xC3\xA9/EBOOT.PBP", sampleMembers("UTF-8"));
  const fs::path latin1 = scene.writePackage("\xE9t\xE9/EBOOT.PBP", sampleMembers("Latin-1"));
  const psp::Bytes latin1Before = psp::readFile(latin1);
  const std::u16string chosen = scene.packages.u16string() + u"/\u00E9t\u00E9/EBOOT.PBP";

  bool finished = false;
  const press::Output output =
      press::captureOutput([&] { finished = rebuildPackage(chosen, [] { return u"Caf\u00E9"; }); });

  ASSERT_TRUE(finished) << output.err;
  EXPECT_EQ(scene.toolCalls(), (std::vector<press::ToolCall>{press::unpackerCall(utf8.string()),
                                                             press::makerCall({"Caf\xC3\xA9"}),
                                                             press::packerCall(utf8.string())}));
  const psp::Sfo sfo = psp::parseSfo(psp::parsePbp(psp::readFile(utf8))[psp::paramSfo]);
  EXPECT_EQ(sfo.at("TITLE"), psp::SfoValue(std::string("Caf\xC3\xA9")));
  EXPECT_TRUE(psp::readFile(latin1) == latin1Before) << "the other file was rebuilt";
  EXPECT_EQ(output.out, press::statusLines(latin1.string()));
}

}  // namespace
