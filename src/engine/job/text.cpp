// The job text: one setting on each line, for the log and for the keys of rendered pieces.
#include "engine/job.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <optional>

namespace {

// ZT_JobParse looks for this word, followed by the version, before it reads any setting.
constexpr const char *kJobMagic = "ZELTOVAR-JOB";

void write_if_set(ZT_OutBuf *buf, const char *keyword, const ZT_Name &name)
{
    // A missing line stands for an empty name, so no line with a bare keyword is written.
    if (!name.empty())
        buf_printf(buf, "%s %s\n", keyword, name.c_str());
}

void write_if_set(ZT_OutBuf *buf, const char *keyword, int64_t number)
{
    if (number > 0)
        buf_printf(buf, "%s %" PRId64 "\n", keyword, number);
}

// Takes the text before the first of the separators, and that separator, off `text`.
std::string_view take_until(std::string_view *text, std::string_view separators)
{
    // Without a separator the whole text is taken, and the min() below keeps the removal within
    // it. Only one separator goes: after "\r\n" an empty line is left, which ZT_JobParse skips.
    const std::string_view taken = text->substr(0, text->find_first_of(separators));
    text->remove_prefix(std::min(taken.size() + 1, text->size()));
    return taken;
}

// Takes the number at its start, after any blanks, off `text`.
template <typename Number>
std::optional<Number> take_number(std::string_view *text)
{
    *text = trim_blanks(*text);
    // from_chars takes a minus but no plus.
    if (text->starts_with('+'))
        text->remove_prefix(1);
    Number number;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    // Also the way out for a number too large for its type; `number` is unset or of no use then.
    if (error != std::errc())
        return std::nullopt;
    // The rest stays for the next call: "640 360" gives 640 and leaves " 360".
    text->remove_prefix(end - text->data());
    return number;
}

// 0 for anything but a number from 0 to `max`.
template <typename Number>
Number number_up_to(std::string_view text, Number max)
{
    // Too large a number becomes 0 rather than `max`: with a max of 5, "7" gives 0. Text after the
    // number is ignored.
    const Number number = take_number<Number>(&text).value_or(0);
    return number >= 0 && number <= max ? number : 0;
}

bool read_input(ZT_Job *job, std::string_view value)
{
    // Refused rather than dropped, because the filter graph names its inputs by their position in
    // this list.
    if (job->ninputs == kMaxJobInputs)
        return false;
    job->input[job->ninputs++] = value;
    return true;
}

bool read_size(ZT_Job *job, std::string_view value)
{
    // Declarators are initialised from left to right, so the width comes off the text before the
    // height.
    const std::optional width = take_number<int>(&value), height = take_number<int>(&value);
    job->out.width = width.value_or(0);
    job->out.height = height.value_or(0);
    return width && height;
}

void read_seek(ZT_Job *job, std::string_view value)
{
    const int input = take_number<int>(&value).value_or(-1);
    const int64_t ms = take_number<int64_t>(&value).value_or(0);
    // A bad line leaves the seek as it was; a missing index becomes -1 and fails here. The index
    // is held against the array's size, not ninputs, so the order of SEEK and INPUT lines doesn't
    // matter.
    if (input >= 0 && input < kMaxJobInputs && ms > 0)
        job->seek[input] = ms;
}

void read_quality(ZT_Job *job, std::string_view value)
{
    const bool full = take_number<int64_t>(&value).value_or(0) != 0;
    job->out.quality = full ? ZT_JobQuality::Full : ZT_JobQuality::Quick;
}

void read_video_quality(ZT_Job *job, std::string_view value)
{
    // The limit keeps the cast within 0 to Best.
    job->out.vquality =
        static_cast<ZT_VideoQuality>(number_up_to(value, static_cast<int>(ZT_VideoQuality::Best)));
}

// The settings whose lines can't be wrong enough to refuse the text.
struct Setting {
    std::string_view keyword;
    void (*read)(ZT_Job *job, std::string_view value);
};

constexpr Setting kSettings[] = {
    {"SEEK", read_seek},
    {"FILTERGRAPH", [](auto job, auto value) { job->filtergraph = value; }},
    {"VOUT", [](auto job, auto value) { job->vout = value; }},
    {"AOUT", [](auto job, auto value) { job->aout = value; }},
    {"OUTPUT", [](auto job, auto value) { job->out.output = value; }},
    {"VCODEC", [](auto job, auto value) { job->out.vcodec = value; }},
    {"ACODEC", [](auto job, auto value) { job->out.acodec = value; }},
    {"QUALITY", read_quality},
    {"VQUALITY", read_video_quality},
    {"ABITRATE",
     [](auto job, auto value) { job->out.abitrate = number_up_to(value, kMaxSoundKbps); }},
    {"ARATE", [](auto job, auto value) { job->out.arate = number_up_to(value, kMaxSoundHz); }},
    {"LENGTH", [](auto job, auto value) { job->length = number_up_to(value, INT64_MAX); }},
};

bool read_line(ZT_Job *job, std::string_view keyword, std::string_view value)
{
    if (keyword == "INPUT")
        return read_input(job, value);
    if (keyword == "SIZE")
        return read_size(job, value);
    // An unknown keyword is passed over, and only INPUT and SIZE can make the parse fail.
    const Setting *setting = std::ranges::find(kSettings, keyword, &Setting::keyword);
    if (setting != std::end(kSettings))
        setting->read(job, value);
    return true;
}

// In ms; -1 when the option is missing.
int64_t trim_option(std::string_view options, std::string_view name)
{
    // Splits options such as "start=1.500:end=4.000" at the colons, then each at its equals sign.
    while (!options.empty()) {
        std::string_view value = take_until(&options, ":");
        if (take_until(&value, "=") != name)
            continue;
        // Seconds to the nearest ms: 1.2346 becomes 1235.1 and is cut to 1235. An unreadable value
        // counts as 0.
        const double ms = take_number<double>(&value).value_or(0) * kMsPerSecond + 0.5;
        return ms >= 0 && ms <= kMaxTimeMs ? static_cast<int64_t>(ms) : -1;
    }
    return -1;
}

// None when the trim runs to its input's end.
std::optional<int64_t> trim_length(std::string_view options)
{
    // A duration wins over start and end.
    if (const int64_t duration = trim_option(options, "duration"); duration >= 0)
        return duration;
    const int64_t start = std::max<int64_t>(trim_option(options, "start"), 0);
    const int64_t end = trim_option(options, "end");
    // A missing end is -1, which is never above start, as that is at least 0 here.
    return end > start ? std::optional(end - start) : std::nullopt;
}

} // namespace

// Returns the length of the text, or -1 when it doesn't fit in `buf`. The lines have a fixed
// order, so equal jobs give equal text, as keys need.
int ZT_JobWrite(const ZT_Job *job, std::span<char> buf)
{
    const ZT_JobOutput &out = job->out;
    ZT_OutBuf text{buf};
    buf_printf(&text, "%s %d\n", kJobMagic, job->version);
    for (int i = 0; i < job->ninputs; i++)
        buf_printf(&text, "INPUT %s\n", job->input[i].c_str());
    for (int i = 0; i < job->ninputs; i++) {
        if (job->seek[i] > 0)
            buf_printf(&text, "SEEK %d %" PRId64 "\n", i, job->seek[i]);
    }
    // The graph may hold blanks: the parser cuts a line at its first blank only and takes the rest
    // as the value.
    buf_printf(&text, "FILTERGRAPH %s\nVOUT %s\n", job->filtergraph.c_str(), job->vout.c_str());
    write_if_set(&text, "AOUT", job->aout);
    buf_printf(&text, "OUTPUT %s\n", out.output.c_str());
    write_if_set(&text, "VCODEC", out.vcodec);
    write_if_set(&text, "ACODEC", out.acodec);
    buf_printf(&text, "SIZE %d %d\nQUALITY %d\n", out.width, out.height,
               static_cast<int>(out.quality));
    write_if_set(&text, "VQUALITY", static_cast<int>(out.vquality));
    write_if_set(&text, "ABITRATE", out.abitrate);
    write_if_set(&text, "ARATE", out.arate);
    write_if_set(&text, "LENGTH", job->length);
    // Shows that the text is whole; ZT_JobParse refuses one that stops before it.
    buf_printf(&text, "END\n");
    return text.overflow ? -1 : static_cast<int>(text.len);
}

int ZT_JobParse(ZT_Job *job, std::string_view text)
{
    *job = {};
    while (!text.empty()) {
        std::string_view value = take_until(&text, "\r\n");
        if (value.empty())
            continue;
        const std::string_view keyword = take_until(&value, " ");
        // As long as the version doesn't match, a line is read as the header, and anything else in
        // its place ends the parse.
        if (job->version != kJobVersion) {
            job->version = keyword == kJobMagic ? take_number<int>(&value).value_or(0) : 0;
            if (job->version != kJobVersion)
                return -1;
        } else if (keyword == "END") {
            // Whatever follows END is not read.
            return 0;
        } else if (!read_line(job, keyword, value)) {
            return -1;
        }
    }
    // The text ran out before END. The job may be partly filled by now, as after the other
    // failures.
    return -1;
}

// Without a stated length, adds up the trims in the graph.
// "[0:v]trim=start=1.000:end=3.000[v0];[1:v]trim=duration=2[v1]" gives 2000 + 2000 = 4000 ms.
int64_t ZT_JobEstimateLength(const ZT_Job *job)
{
    if (job->length > 0)
        return job->length;
    constexpr std::string_view kTrim = "trim=";
    int64_t sum = 0;
    for (std::string_view graph = job->filtergraph; !graph.empty();) {
        // Tested only at the start and just after a separator, so the "trim=" inside "atrim="
        // doesn't match and sound isn't counted as well.
        if (graph.starts_with(kTrim)) {
            const std::string_view filter = graph.substr(0, graph.find_first_of(",;["));
            const std::optional length = trim_length(filter.substr(kTrim.size()));
            // One trim with no known length leaves the whole sum unknown, which is told as 0.
            if (!length)
                return 0;
            sum += *length;
        }
        take_until(&graph, "],; ");
    }
    return sum;
}
