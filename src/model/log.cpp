/*
 * Stamps messages with the time, level and area and writes them to the one open log file. Most
 * entries pass through write_entry, which counts a line equal to the last one instead of writing
 * it; ZT_LogLines goes straight to write_line. A pending count is written before the next
 * different line, before the output of ZT_LogLines and on closing. The inner functions don't test
 * for an open file: they rely on the check made in the public ones.
 */
#include "model/log.h"

#include "model/text.h"

#include <cstdio>
#include <ctime>

namespace {

using LineText = ZT_Text<1024>;
// As much of an area as is compared when lines are folded.
using AreaText = ZT_Text<16>;

// Indexed by the value of ZT_LogLevel, so the order must follow the enum.
constexpr const char *kLevelNames[] = {"error", "warning", "info", "debug", "trace"};

// ZT_LogText breaks a line longer than this at its semicolons.
constexpr size_t kLongestUnbroken = 100;

FILE *Log = nullptr;
ZT_LogLevel Level = ZT_LogLevel::Info;

// The last line written, and how often it has come again since.
LineText Last;
AreaText LastArea;
ZT_LogLevel LastLevel = ZT_LogLevel::Error;
unsigned long Repeats = 0;

void write_line(ZT_LogLevel level, const char *area, const char *text)
{
    // Stays as it is when the local time can't be had. Its nine bytes are just what the format
    // below needs with its NUL.
    char clock[] = "--:--:--";
    const time_t now = time(nullptr);
    if (tm local; localtime_r(&now, &local))
        strftime(clock, sizeof clock, "%H:%M:%S", &local);
    fprintf(Log, "%s %-7s %-7s ", clock, ZT_LogLevelName(level), area);
    // The texts quote names, which may hold line breaks: one would end the line, and what follows
    // in the name would read as a line of the log's own.
    for (const char *c = text; *c; ++c) {
        if (const ZT_Text<5> escape = control_escape(*c); !escape.empty())
            fputs(escape.c_str(), Log);
        else
            putc(*c, Log);
    }
    putc('\n', Log);
    // A flushed line has left the program's buffer, so it is kept even if the program crashes
    // next.
    fflush(Log);
}

void write_repeats()
{
    if (Repeats == 0)
        return;
    LineText text;
    ZT_OutBuf buf = {.data = text.buffer()};
    buf_printf(&buf, "(the line above repeated %lu more time%s)", Repeats, Repeats == 1 ? "" : "s");
    // Must not go through write_entry, which would call back here with Repeats still set, without
    // end.
    write_line(LastLevel, LastArea.c_str(), text.c_str());
    Repeats = 0;
}

void write_entry(ZT_LogLevel level, const char *area, const LineText &text)
{
    if (!area)
        area = "";
    // The area is cut as LastArea was; compared whole, a longer one would never match. Three equal
    // entries give one line and, later, "repeated 2 more times".
    if (level == LastLevel && text == Last && AreaText(area) == LastArea) {
        Repeats++;
        return;
    }
    // Must come before the Last variables change, since the count is written with the level and
    // area of the old line.
    write_repeats();
    write_line(level, area, text.c_str());
    Last = text;
    LastArea = area;
    LastLevel = level;
}

// A text that is too long is cut to the buffer. The arguments are used up afterwards, so a caller
// can only end the list.
[[gnu::format(printf, 1, 0)]] LineText format_line(const char *format, va_list args)
{
    LineText text;
    vsnprintf(text.buffer().data(), text.buffer().size(), format, args);
    return text;
}

void write_whole_line(ZT_LogLevel level, const char *area, std::string_view line)
{
    // Judged once for the whole line, so the tail of a long line is still broken at its semicolons
    // when less than the limit is left.
    const bool is_long = line.size() > kLongestUnbroken;
    // The body runs at least once, so an empty line is logged as an empty entry.
    do {
        std::string_view entry = line.substr(0, LineText::kMaxLength);
        if (const size_t semicolon = entry.find(';'); is_long && semicolon != entry.npos)
            entry = entry.substr(0, semicolon + 1);
        write_entry(level, area, entry);
        line.remove_prefix(entry.size());
    } while (!line.empty());
}

} // namespace

int ZT_LogOpen(const char *path, ZT_LogLevel level)
{
    ZT_LogClose();
    // With "e", the programs that we start don't inherit the file.
    Log = path ? fopen(path, "we") : nullptr;
    if (!Log)
        return -1;
    Level = level;
    // Otherwise a first line equal to the last one of the previous file would only be counted, and
    // be missing from the new file.
    Last = {};
    LastArea = {};
    return 0;
}

void ZT_LogClose()
{
    if (!Log)
        return;
    // The count belongs to this file, so it must go out before the file is closed.
    write_repeats();
    fclose(Log);
    Log = nullptr;
}

bool ZT_LogIsOpen()
{
    return Log != nullptr;
}

bool ZT_LogWants(ZT_LogLevel level)
{
    return Log && level <= Level;
}

ZT_LogLevel ZT_LogGetLevel()
{
    return Level;
}

const char *ZT_LogLevelName(ZT_LogLevel level)
{
    // The enum is unsigned, so one comparison catches every value outside the table.
    return kLevelNames[static_cast<size_t>(level <= ZT_LogLevel::Trace ? level
                                                                       : ZT_LogLevel::Info)];
}

ZT_LogLevel ZT_LogLevelFromName(std::string_view name, ZT_LogLevel fallback)
{
    for (size_t i = 0; i < std::size(kLevelNames); i++)
        if (name == kLevelNames[i])
            return static_cast<ZT_LogLevel>(i);
    return fallback;
}

void ZT_Log(ZT_LogLevel level, const char *area, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ZT_LogV(level, area, format, args);
    va_end(args);
}

void ZT_LogV(ZT_LogLevel level, const char *area, const char *format, va_list args)
{
    if (!ZT_LogWants(level))
        return;
    const LineText formatted = format_line(format, args);
    std::string_view text = formatted;
    // write_line ends the line itself and would write a line break in the text as an escape.
    while (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    write_entry(level, area, text);
}

void ZT_LogLeave(const char *area, const char *function, const char *format, ...)
{
    if (!ZT_LogWants(ZT_LogLevel::Trace))
        return;
    va_list args;
    va_start(args, format);
    const LineText details = format_line(format, args);
    va_end(args);
    // The details go in as an argument, not as part of the format, so a percent sign in them is
    // harmless.
    ZT_Log(ZT_LogLevel::Trace, area, "< %s%s%s", function, details.empty() ? "" : ": ",
           details.c_str());
}

void ZT_LogText(ZT_LogLevel level, const char *area, std::string_view text)
{
    if (!ZT_LogWants(level))
        return;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        write_whole_line(level, area, line);
        // Takes the line break too, if there is one: of "ab\ncd" 3 bytes go first, then min(3, 2)
        // = 2.
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
}

void ZT_LogLines(ZT_LogLevel level, const char *area, std::string_view text)
{
    if (!ZT_LogWants(level))
        return;
    // The count speaks of "the line above", so it must be written before these lines come between.
    write_repeats();
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        write_line(level, area ? area : "", LineText(line.substr(0, LineText::kMaxLength)).c_str());
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
    // Nor does a line that follows fold into the last of these.
    Last = {};
    LastArea = {};
}
