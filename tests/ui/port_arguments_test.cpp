#include "ui/port/arguments.h"

#include <gtest/gtest.h>

namespace {

constexpr const char *kTemplate = "FILE/A,AT/N,KIND/K,FULL/S";

// The arguments in the template's order, or "refused".
std::string read(std::string_view text)
{
    const auto args = PortArguments::parse(kTemplate, text);
    if (!args)
        return "refused";
    return std::string(args->text("FILE")) + '|' + std::to_string(args->number("AT", -7)) + '|' +
           (args->has("KIND") ? args->text("KIND") : "-") + (args->has("FULL") ? "|full" : "");
}

TEST(PortArguments, AreGivenByPositionOrKeywordWithOrWithoutQuotes)
{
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

TEST(PortArguments, ThatDoNotFitTheTemplateAreRefused)
{
    for (const char *text :
         {"", "at 5", "a 5 fade", "a 5x", "a 1.5", "a +-5", "a 2147483648", "a at",
          "a at=", "a \"\"", "a at 1 at 2", "a full=1", "\"open", "\"open*\"", "\"a\"5", "a\"b"})
        EXPECT_EQ(read(text), "refused") << text;
    EXPECT_EQ(read(std::string_view("a\0b", 3)), "refused");
}

} // namespace
