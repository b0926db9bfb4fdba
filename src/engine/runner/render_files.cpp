/*
 * Fingerprints the files a render reads, by length and a sampled key, and later compares what a
 * name leads to with that record. record_files fills run.files, one entry per path, and has to run
 * before has_bt709_pictures and check_recorded, which only look entries up. The entries hold their
 * files until release clears the list.
 */
#include "engine/runner/render_files.h"

#include "engine/cache.h"
#include "engine/ffmpeg/demuxer.h"
#include "engine/runner/run.h"
#include "model/log.h"

#include <algorithm>

namespace runner {
namespace {

RecordedFile *recorded(RenderFiles &files, const char *path)
{
    const auto found =
        std::ranges::find_if(files, [&](const RecordedFile &file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

bool names_bt709(AVFormatContext *format)
{
    const int index = find_stream(format, AVMEDIA_TYPE_VIDEO, 0);
    return index >= 0 && format->streams[index]->codecpar->color_space == AVCOL_SPC_BT709;
}

bool has_bt709_pictures(const ZT_LocalRun &run, const RecordedFile &file)
{
    // An input that is open now decides alone, even when it says no; the recorded flag counts only
    // for a path without one.
    for (const JobInput &input : run.now.inputs) {
        if (file.path == input.file.path() && input.file.format())
            return names_bt709(input.file.format());
    }
    return file.bt709;
}

int record_file(ZT_LocalRun &run, const ZT_Path &path, bool bt709 = false)
{
    if (RecordedFile *file = recorded(run.files, path.c_str())) {
        // A path met again keeps its first fingerprint, and its flag can only turn from false to
        // true.
        file->bt709 = file->bt709 || bt709;
        return 0;
    }
    RecordedFile &file = run.files.emplace_back(path, find_file(path.c_str()), bt709);
    if (!file.found.file) {
        // For the reason that a job's input would give.
        DemuxerPtr format;
        const int error = open_demuxer(path.c_str(), &format);
        // The run fails even if the demuxer can open the path; min then passes 0, so no positive
        // value is taken for an error code.
        return fail(run, std::min(error, 0), "Can't open %s", path.c_str());
    }
    return 0;
}

} // namespace

FoundFile find_file(const char *path)
{
    FoundFile found;
    found.file = File_OpenRegular(path);
    if (found.file) {
        // Or a second look might be answered from the buffer.
        setbuf(found.file.get(), nullptr);
        found.length = File_Size(found.file.get());
        found.key = ZT_SampledKey(found.file.get(), found.length);
    }
    return found;
}

int record_files(ZT_LocalRun &run)
{
    for (const JobInput &input : run.now.inputs) {
        if (record_file(run, input.file.path()) < 0)
            return -1;
    }
    if (run.rest) {
        for (const ZT_RenderFile &file : run.rest->files()) {
            if (record_file(run, file.path, file.bt709) < 0)
                return -1;
        }
    }
    return 0;
}

bool has_bt709_pictures(const ZT_LocalRun &run)
{
    return std::ranges::any_of(
        run.files, [&](const RecordedFile &file) { return has_bt709_pictures(run, file); });
}

int check_recorded(ZT_LocalRun &run, const InputFile &input)
{
    // Every file of every job was found at the start; one that wasn't is not the render's.
    const RecordedFile *first = recorded(run.files, input.path());
    if (!first)
        return fail(run, 0, "Can't read %s: it isn't a file of this render", input.path());
    const FoundFile &then = first->found, &now = input.found();
    // The key is taken over the recorded length, not the present one: a file grown from 100 to 150
    // bytes is compared by its first 100, while one of 99 is refused.
    if (!now.file || now.length < then.length ||
        ZT_SampledKey(now.file.get(), then.length) != then.key)
        return fail(run, 0, "Can't read %s: it was changed meanwhile", input.path());
    return 0;
}

} // namespace runner
