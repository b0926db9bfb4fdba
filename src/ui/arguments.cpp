/*
 * Sorts the command line in one pass into files and an action, and gives up at the first unknown
 * option. The result points into the arguments' own text, which must outlive it.
 */
#include "ui/arguments.h"

#include <algorithm>
#include <string_view>

namespace {

struct KnownOption {
    std::string_view short_name, long_name;
    StartAction action;
};

constexpr KnownOption kOptions[] = {
    {"-h", "--help", StartAction::Help},
    {"-V", "--version", StartAction::Version},
};

} // namespace

StartArguments ReadStartArguments(std::span<char *const> arguments)
{
    StartArguments read;
    bool options_ended = false;
    for (const char *argument : arguments) {
        const std::string_view word = argument;
        // The size test lets "-" and an empty argument through as files.
        if (options_ended || word.size() < 2 || !word.starts_with('-')) {
            read.files.push_back(argument);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        const auto known = std::ranges::find_if(kOptions, [&](const KnownOption &option) {
            return word == option.short_name || word == option.long_name;
        });
        if (known == std::end(kOptions))
            return {.action = StartAction::Refuse, .files = {}, .refused = word};
        // The first known option stays, but reading goes on: "--help --other" is still refused.
        if (read.action == StartAction::Edit)
            read.action = known->action;
    }
    return read;
}
