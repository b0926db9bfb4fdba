/*
 * Checks how texts are chosen by message number: from a catalog for the user's language if there
 * is a usable text, and otherwise from the built-in English. Each test sets the environment and
 * writes catalogs into a scratch home before Locale_Open, which reads both. Locale_Close brings
 * back English and the C library's own number format.
 */
#include "app/catalog.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

class Catalog : public testing::Test {
protected:
    Catalog() { use_as_home(dir); }
    ~Catalog() override { Locale_Close(); }

    void install(const std::string &language, std::string_view text,
                 const std::string &data = "data")
    {
        write_file(dir / (data + "/zeltovar/catalogs/" + language + "/zeltovar.catalog"), text);
    }

    void open_german(std::string_view text)
    {
        install("de", text);
        setenv("LANGUAGE", "de", 1);
        Locale_Open();
    }

    ScratchDir dir;
};

TEST_F(Catalog, EnglishIsBuiltIn)
{
    Locale_Open();
    EXPECT_STREQ(ZT_Str(Msg{1}), "Zeltovar");
    EXPECT_STREQ(ZT_Str(Msg{2}), "");
    // Text that is put in is not searched for placeholders again, so "%s" and "%n" in arguments
    // survive.
    EXPECT_EQ(ZT_Format(Msg::ErrorInLine, "100%s.vindelk", 12, std::string("%n")),
              "100%s.vindelk, line 12: %n");
    EXPECT_EQ(ZT_Format(Msg::Volume), "Volume (%)");
    EXPECT_EQ(ZT_Format(Msg::TimeOfTotal, "one"), "one of %s");
    EXPECT_EQ(Locale_DecimalPoint(), '.');
}

TEST_F(Catalog, TranslatesWhatItHasUntilClosed)
{
    // A line is a number, a tab and a text. Lines without a tab or with an empty text leave the
    // English in place, and the last line needs no line end.
    open_german("# a comment\n54\t%s zu 100%% hinzugefügt\r\n2\tZwei\\nZeilen \\\\n\n"
                "124 no tab\n106\t\n228\tLautstärke (% von 100)");
    EXPECT_EQ(ZT_Format(Msg::Added, "a.mp4"), "a.mp4 zu 100% hinzugefügt");
    EXPECT_STREQ(ZT_Str(Msg{2}), "Zwei\nZeilen \\n");
    EXPECT_STREQ(ZT_Str(Msg::Volume), "Lautstärke (% von 100)");
    EXPECT_STREQ(ZT_Str(Msg::Ok), "OK");
    EXPECT_STREQ(ZT_Str(Msg::MenuQuit), "Quit");
    Locale_Close();
    EXPECT_STREQ(ZT_Str(Msg::Added), "Added %s");
}

TEST_F(Catalog, IgnoresATextWithOtherPlaceholders)
{
    // The English takes %s, %d, %s. Any other number, order or form is dropped, but the lines
    // after it still count.
    for (const std::string text : {"%s %d", "%s %d %s %s", "%d %s %s", "%s %ld %s", "%s %d %s%n",
                                   "%1$s %2$d %3$s", "%s %d %%s", "%s %d %999s"}) {
        open_german("144\t" + text + "\n124\tGut\n");
        EXPECT_STREQ(ZT_Str(Msg::ErrorInLine), "%s, line %d: %s") << text;
        EXPECT_STREQ(ZT_Str(Msg::Ok), "Gut");
    }
}

TEST_F(Catalog, FollowsTheUsersLanguage)
{
    install("de", "124\tde");
    install("de", "124\tthe system's de", "system");
    install("de_AT", "124\tde_AT", "system");
    setenv("XDG_DATA_DIRS", ("/nowhere:" + dir / "system").c_str(), 1);

    // LANGUAGE goes before LC_ALL, LC_MESSAGES and LANG. A region without a catalog falls back to
    // its language, so de_CH gives de, and en_GB ends the search at the built-in texts.
    const struct {
        const char *language, *all, *messages, *lang, *text;
    } cases[] = {
        {"", "", "", "de_DE.UTF-8", "de"},      {"", "", "", "de_AT@euro", "de_AT"},
        {"", "", "fr_FR", "de_DE", "OK"},       {"", "de_CH", "fr_FR", "fr_FR", "de"},
        {"fr:de_AT", "de_DE", "", "", "de_AT"}, {"en_GB:de", "", "", "de_DE", "OK"},
    };
    for (const auto &[language, all, messages, lang, text] : cases) {
        setenv("LANGUAGE", language, 1);
        setenv("LC_ALL", all, 1);
        setenv("LC_MESSAGES", messages, 1);
        setenv("LANG", lang, 1);
        Locale_Open();
        EXPECT_STREQ(ZT_Str(Msg::Ok), text) << language << all << messages << lang;
    }
}

TEST_F(Catalog, KnowsTheUsersCommaButKeepsAPointInTheCLibrary)
{
    use_decimal_comma(dir);
    ASSERT_EQ(std::to_string(1.5), "1,500000");

    Locale_Open();
    EXPECT_EQ(Locale_DecimalPoint(), ',');
    EXPECT_GT(MB_CUR_MAX, 1u) << "the character set is still the user's";
    setlocale(LC_ALL, ""); // as a library may, at any time
    EXPECT_EQ(std::to_string(1.5), "1.500000");
    EXPECT_EQ(strtod("2.5", nullptr), 2.5);

    Locale_Close();
    EXPECT_EQ(std::to_string(1.5), "1,500000");
    // The locale belongs to the whole process, so later tests need it reset.
    setlocale(LC_ALL, "C");
}

} // namespace
