// What the tests of the job runner share: jobs written by hand, and running them to their end.
#pragma once

#include "engine/backend.h"
#include "model/log.h"
#include "support/media.h"
#include "support/scratch.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

// A full-quality job whose graph ends in [outv] and, if it has sound, in [outa].
inline ZT_Job hand_job(const std::vector<std::string> &inputs, const std::string &graph,
                       const std::string &output = "")
{
    ZT_Job job;
    job.version = kJobVersion;
    for (const std::string &path : inputs)
        job.input[job.ninputs++] = path;
    job.filtergraph = graph;
    job.vout = "outv";
    job.aout = graph.find("[outa]") != std::string::npos ? "outa" : "";
    job.out.output = output;
    job.out.quality = ZT_JobQuality::Full;
    return job;
}

// Graph texts for a clip of input 0, as an edit's job has them. Times are in seconds.
inline std::string clip_pictures(double in, double out, const std::string &label = "outv")
{
    return "[0:v]trim=start=" + std::to_string(in) + ":end=" + std::to_string(out) +
           ",setpts=PTS-STARTPTS,fps=25/1[" + label + "]";
}
inline std::string clip_sound(double in, double out, const std::string &label = "outa")
{
    return "[0:a]atrim=start=" + std::to_string(in) + ":end=" + std::to_string(out) +
           ",asetpts=PTS-STARTPTS[" + label + "]";
}
inline std::string clip_graph(double in, double out)
{
    return clip_pictures(in, out) + ";" + clip_sound(in, out);
}

// A sink that keeps what it is given, until it has as much as it has room for.
struct Recorder {
    size_t picture_room = SIZE_MAX;
    size_t sample_room = SIZE_MAX;
    std::vector<Stamp> stamps;
    std::vector<int64_t> picture_times;
    std::vector<int16_t> samples;

    ZT_Sink sink()
    {
        const auto video = [this](ZT_PictureView picture, int64_t ms) {
            if (stamps.size() >= picture_room)
                return ZT_SinkAnswer::Full;
            EXPECT_GE(picture.stride, picture.width * kBytesPerPixel);
            stamps.push_back(
                read_stamp(picture.argb, picture.width, picture.height, picture.stride));
            picture_times.push_back(ms);
            return ZT_SinkAnswer::Taken;
        };
        const auto sound = [this](const int16_t *block, int frames, int64_t ms) {
            if (samples.size() + frames * kPlayChannels > sample_room)
                return ZT_SinkAnswer::Full;
            EXPECT_NEAR(ms, sound_length_ms(samples), 1) << "sound must follow on";
            samples.insert(samples.end(), block, block + frames * kPlayChannels);
            return ZT_SinkAnswer::Taken;
        };
        return {video, sound};
    }
};

class RunnerTest : public testing::Test {
protected:
    RunnerTest()
    {
        ZT_BackendQuiet();
        ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Trace);
    }
    ~RunnerTest() override
    {
        runner.reset();
        ZT_LogClose();
    }

    std::string log_text() const { return read_file(dir / "log"); }

    // Works until the job has ended or only waits for its sink.
    ZT_JobProgress work()
    {
        ZT_JobProgress progress;
        do
            progress = runner->progress();
        while (progress.state == ZT_JobState::Running && !progress.waiting);
        return progress;
    }

    // These return the reason of a failure, and "" after a job that is done.
    std::string render(const ZT_Job &job)
    {
        runner->submit(&job);
        return failure();
    }
    std::string play(const ZT_Job &job, Recorder *recorder)
    {
        const ZT_Sink sink = recorder->sink();
        runner->play(&job, &sink);
        return failure();
    }

    ScratchDir dir;
    std::unique_ptr<ZT_Backend> runner = ZT_CreateLocalBackend();

private:
    std::string failure()
    {
        const ZT_JobState state = work().state;
        EXPECT_THAT(state, testing::AnyOf(ZT_JobState::Done, ZT_JobState::Failed));
        return state == ZT_JobState::Done ? "" : runner->result().message.c_str();
    }
};
