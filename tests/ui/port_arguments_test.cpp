/*
 * Checks how a line of text is read against a template of named arguments, and what is said when
 * it doesn't fit. read() parses each text with one fixed template and folds the outcome into a
 * single string, either the values or the reason for the refusal. The two tests are tables of
 * texts and the strings expected for them.
 */
#include "ui/port/arguments.h"

#include <gtest/gtest.h>

namespace {

// FILE must be given, AT is a whole number, KIND is taken only with its keyword, and FULL is a
// switch without a value.
constexpr const char *kTemplate = "FILE/A,AT/N,KIND/K,FULL/S";

// The arguments in the template's order, or "refused: " and why.
std::string read(std::string_view text)
{
    std::string why;
    const auto args = PortArguments::parse(kTemplate, text, &why);
    if (!args)
        return "refused: " + why;
    // The -7 and the dash stand for arguments not given, so an empty KIND, which leaves nothing
    // after the bar, can be told from a missing one.
    return std::string(args->text("FILE")) + '|' + std::to_string(args->number("AT", -7)) + '|' +
           (args->has("KIND") ? args->text("KIND") : "-") + (args->has("FULL") ? "|full" : "");
}

TEST(PortArguments, AreGivenByPositionOrKeywordWithOrWithoutQuotes)
{
    // A bare word goes to the first place still open: with FILE given by keyword, 5 goes to AT.
    // Quotes make a keyword plain text, and the asterisk escapes only inside quotes.
    const std::pair<const char *, const char *> cases[] = {
        {"a.mp4", "a.mp4|-7|-"},
        {" \ta.mp4  +5 ", "a.mp4|5|-"},
        {"at 5 a.mp4", "a.mp4|5|-"},
        {"5 File=a.mp4 full", "a.mp4|5|-|full"},
        {"a -2147483648 KIND full", "a|-2147483648|full"},
        {"x=y.mp4 kind=a=b", "x=y.mp4|-7|a=b"},
        {R"("full" "12")", "full|12|-"},
        {R"(file="my *"best*" ** *x.mp4" kind "")", R"(my "best" * *x.mp4|-7|)"},
        {"a**b", "a**b|-7|-"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(read(text), expected) << text;
}

TEST(PortArguments, ThatDoNotFitTheTemplateAreRefusedWithTheReason)
{
    // 2147483648 is one more than 32 bits with a sign can hold, while its negative is accepted
    // above. The text with the NUL needs its length, or it would end there.
    const std::pair<std::string_view, std::string> cases[] = {
        {"", "FILE is missing"},
        {"at 5", "FILE is missing"},
        {"a 5 fade", "KIND needs its keyword: KIND fade"},
        {"a 5 x kind y", "one too many: x"},
        {"a 5x", "AT must be a whole number: 5x"},
        {"a 1.5", "AT must be a whole number: 1.5"},
        {"a +-5", "AT must be a whole number: +-5"},
        {"a 2147483648", "AT must be a whole number: 2147483648"},
        {"a \"\"", "AT must be a whole number: "},
        {"a at", "this can't be read: at"},
        {"a at=", "this can't be read: at="},
        {"a at 1 at 2", "AT is given twice"},
        {"a full=1", "this can't be read: full=1"},
        {"\"open", "this can't be read: \"open"},
        {"\"open*\"", "this can't be read: \"open*\""},
        {"\"a\"5", "this can't be read: \"a\"5"},
        {"a\"b", "this can't be read: a\"b"},
        {std::string_view("a\0b", 3), "it holds a NUL"},
    };
    for (const auto &[text, why] : cases)
        EXPECT_EQ(read(text), "refused: " + why) << text;
}

} // namespace
