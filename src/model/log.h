// The program's one log file. It is off until opened, and expects one caller at a time.
#pragma once

#include <cstdarg>
#include <string_view>

enum class ZT_LogLevel : unsigned { Error = 0, Warning = 1, Info = 2, Debug = 3, Trace = 4 };

// Closes an open log, then creates or truncates the file. On -1 the log is off.
int ZT_LogOpen(const char *path, ZT_LogLevel level);
void ZT_LogClose();
bool ZT_LogIsOpen();
// Whether a line of that level would be written; ask before building a costly text.
bool ZT_LogWants(ZT_LogLevel level);
ZT_LogLevel ZT_LogGetLevel();

const char *ZT_LogLevelName(ZT_LogLevel level);
ZT_LogLevel ZT_LogLevelFromName(std::string_view name, ZT_LogLevel fallback);

// Writes one line, cut at 1023 bytes. A line that repeats the last one is only counted.
[[gnu::format(printf, 3, 4)]] void ZT_Log(ZT_LogLevel level, const char *area, const char *format,
                                          ...);
[[gnu::format(printf, 3, 0)]] void ZT_LogV(ZT_LogLevel level, const char *area, const char *format,
                                           va_list args);
// Traces a function's return: "< function: details".
[[gnu::format(printf, 3, 4)]] void ZT_LogLeave(const char *area, const char *function,
                                               const char *format, ...);
// Writes a text of any length, line by line; long lines are broken after each ';'.
void ZT_LogText(ZT_LogLevel level, const char *area, std::string_view text);
// Writes each line of the text as an entry of its own, as it stands, and folds none into a
// repeat: for a text that must be read back whole. Lines are cut at 1023 bytes.
void ZT_LogLines(ZT_LogLevel level, const char *area, std::string_view text);
