// An edit to build jobs from.
#pragma once

#include "engine/job.h"
#include "model/module.h"
#include "model/timeline.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

class EditFixture : public testing::Test {
protected:
    EditFixture()
    {
        ZT_RegisterBuiltinModules();
        ZT_TimelineInit(tl);
    }

    int add_source(const ZT_Source &source)
    {
        tl->sources[tl->nsources] = source;
        return tl->nsources++;
    }

    // A minute of 640x360 at 25 pictures a second, with sound. There is no such file.
    int add_imagined_movie(const std::string &path)
    {
        const int source = ZT_TimelineAddSource(tl, path, 60'000, true, true);
        ZT_SourceSetVideo(&tl->sources[source], 640, 360, 1, 1, 25, 1);
        return source;
    }

    // Appends the clip unless it is given a start, and makes the track when it is new.
    ZT_Clip &add_clip(int track, int source, int64_t in, int64_t out, int64_t start = -1)
    {
        if (track == tl->ntracks)
            ZT_TimelineAddTrack(tl, ZT_SourceTrackKind(&tl->sources[source]));
        const int clip = start < 0 ? ZT_TimelineAppendToTrack(tl, track, source, in, out)
                                   : ZT_TimelineAddClip(tl, track, source, in, out, start);
        if (clip < 0)
            throw std::invalid_argument("The clip was refused");
        return tl->clips[clip];
    }

    static void add_fade(ZT_Clip &clip, double in, double out)
    {
        ZT_Effect *fade = ZT_ClipAddEffect(&clip, "fade");
        ZT_EffectSetParam(fade, "in", in);
        ZT_EffectSetParam(fade, "out", out);
    }

    // Keeps the sources.
    void clear_edit()
    {
        tl->nclips = tl->ntracks = 0;
        tl->rate_num = tl->rate_den = tl->out_width = tl->out_height = 0;
    }

    ZT_JobError build() { return ZT_JobBuild(&job, tl, &out); }

    static std::string text_of(const ZT_Job &job)
    {
        std::string text(2 * sizeof job, '\0');
        text.resize(ZT_JobWrite(&job, text));
        return text;
    }

    const std::unique_ptr<ZT_Timeline> timeline = std::make_unique<ZT_Timeline>();
    ZT_Timeline *const tl = timeline.get();
    ZT_JobOutput out{.quality = ZT_JobQuality::Full};
    ZT_Job job;
};
