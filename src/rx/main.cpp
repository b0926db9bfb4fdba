// zeltovar-rx: how scripts reach a running editor.
#include "rx/script.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int usage()
{
    fputs("Usage: zeltovar-rx -c 'COMMAND'\n"
          "       zeltovar-rx SCRIPT [ARGS]\n",
          stderr);
    return static_cast<int>(PortCode::Fatal);
}

// The result goes to standard output and the reply's code becomes the exit status, so a shell can
// use both.
int run_one_command(std::string_view command)
{
    const PortReply reply = send_command(command);
    if (!reply.result.empty())
        puts(reply.result.c_str());
    return static_cast<int>(reply.code);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The command has to be one quoted word: with "-c a b" there are three words and the usage is
    // printed.
    if (words.size() == 2 && words[0] == "-c")
        return run_one_command(words[1]);
    if (words.empty() || words[0].starts_with('-'))
        return usage();

    // A Rexx program gets all its arguments as one text.
    std::string arguments;
    // The words "a" and "b c" become "a b c"; where one ended is lost.
    for (size_t i = 1; i < words.size(); ++i)
        arguments += (i > 1 ? " " : "") + words[i];
    return run_script(words[0], arguments);
}
