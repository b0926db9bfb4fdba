// The life of a job: its states, slices and refusals, and the libraries' messages.
#include "engine/runner_fixture.h"
#include "platform/unfinished.h"

#include <filesystem>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// Takes days to render, and needs no input.
const std::string kEndless = "testsrc=s=128x72:d=10000000[outv];anullsrc[outa]";

TEST_F(RunnerTest, AJobGoesFromIdleToDoneWithRisingProgress)
{
    EXPECT_STREQ(runner->name(), "local");
    runner->cancel();
    EXPECT_EQ(runner->progress().state, ZT_JobState::Idle);
    EXPECT_EQ(runner->result().message, "");

    const std::string source = make_movie(dir / "in.mkv", {.length = 8000});
    const struct {
        int64_t length, total_before, total_after;
    } cases[] = {{0, 8000, 8000}, {1000, 1000, 8000}, {9000, 9000, 9000}};
    for (const auto &c : cases) {
        ZT_Job job = hand_job({source}, "[0:v]null[outv]", dir / "out.mkv");
        job.length = c.length;
        ASSERT_EQ(runner->submit(&job), 0);
        ZT_JobProgress progress = runner->progress();
        EXPECT_EQ(progress.total, c.total_before);
        while (progress.state == ZT_JobState::Running) {
            const int64_t before = progress.done;
            progress = runner->progress();
            EXPECT_GE(progress.done, before);
        }
        EXPECT_EQ(progress.done, c.total_after);
        EXPECT_EQ(progress.total, c.total_after);

        runner->cancel();
        EXPECT_EQ(runner->result().state, ZT_JobState::Done);
        EXPECT_EQ(runner->result().message, dir / "out.mkv");
        EXPECT_TRUE(std::filesystem::exists(dir / "out.mkv"));
    }
}

TEST_F(RunnerTest, ASliceEndsAlthoughTheGraphNeedsNoInputAndCancelLeavesTheEarlierFile)
{
    write_file(dir / "out.mkv", "earlier");
    const ZT_Job job = hand_job({}, kEndless, dir / "out.mkv");
    ASSERT_EQ(runner->submit(&job), 0);
    while (runner->progress().done == 0) {
    }

    const ZT_Job second = hand_job({}, kEndless, dir / "second.mkv");
    EXPECT_EQ(runner->submit(&second), -1);
    EXPECT_THAT(log_text(), HasSubstr("Busy: a job is already running"));
    EXPECT_EQ(runner->progress().state, ZT_JobState::Running);
    EXPECT_THAT(list_dir(dir.path()),
                testing::ElementsAre(testing::Truly(Unfinished_IsOurName), "log", "out.mkv"));
    EXPECT_EQ(read_file(dir / "out.mkv"), "earlier");

    runner->cancel();
    EXPECT_EQ(runner->progress().state, ZT_JobState::Cancelled);
    EXPECT_EQ(runner->result().message, "Cancelled");
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log", "out.mkv"));
    EXPECT_EQ(read_file(dir / "out.mkv"), "earlier");

    ASSERT_EQ(runner->submit(&second), 0);
    runner.reset();
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log", "out.mkv"));
}

TEST_F(RunnerTest, AFaultyJobIsRefusedAndLeavesAnEarlierFileAlone)
{
    const std::string source = make_movie(dir / "one.mkv", {.length = 400});
    const std::string two = dir / "two.mkv", output = dir / "out.mp4";
    run_ffmpeg("-i " + shell_word(source) + " -map 0:v -map 0:v -c copy " + shell_word(two));
    std::string crowded;
    for (int i = 0; i < 33; ++i)
        crowded += "[0:v]";

    const std::pair<std::string, std::string> cases[] = {
        {"", "The job is empty"},
        {"[0:v]no_such_filter[outv]", "Bad filtergraph: "},
        {"[0:v]crop=4000:4000[outv]", "Can't set up the filtergraph: "},
        {"null[outv]", "Unknown filtergraph input []"},
        {"[1:v]null[outv]", "Unknown filtergraph input [1:v]"},
        {"[0:vx]null[outv]", "Unknown filtergraph input [0:vx]"},
        {"[0:v:-1]null[outv]", "Unknown filtergraph input [0:v:-1]"},
        {"[0:v]null[other]", "The filtergraph has no [outv] output"},
        {"[0:v]null[outv];[0:a]anull[outa]", two + " has no audio stream"},
        {"[0:v:2]null[outv]", two + " has no video stream"},
        {"[0:v:0][0:v:1]hstack[outv]", "Only one video stream per input is supported (" + two},
        {crowded + "concat=n=33[outv]", "Input 0 is used too many times"},
    };
    write_file(output, "earlier");
    for (const auto &[graph, message] : cases) {
        const ZT_Job job = hand_job({two}, graph, output);
        EXPECT_EQ(runner->submit(&job), -1) << graph;
        EXPECT_EQ(runner->result().state, ZT_JobState::Failed) << graph;
        EXPECT_THAT(runner->result().message.c_str(), StartsWith(message));
        EXPECT_EQ(read_file(output), "earlier") << graph;
    }
    EXPECT_EQ(render(hand_job({two}, "[0:v]null[outv]")), "The job has no output file");
    EXPECT_EQ(render(hand_job({two}, "[0:v:1]null[outv]", output)), "");
}

TEST_F(RunnerTest, TheLibrariesMessagesReachTheLogAtItsLevelAndNeverTheConsole)
{
    const ZT_Job job = hand_job({}, "no_such_filter[outv]", dir / "out.mp4");
    const ZT_Job chatty = hand_job({}, "color=d=0.04,showinfo[outv]", dir / "out.avi");
    testing::internal::CaptureStderr();
    render(job);
    EXPECT_THAT(log_text(), Not(HasSubstr("No such filter")));

    ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Warning);
    ZT_BackendLogStart();
    render(job);
    render(chatty);
    EXPECT_THAT(log_text(), testing::ContainsRegex("error +ffmpeg +.* No such filter"));
    EXPECT_THAT(log_text(), Not(HasSubstr("pts_time")));

    ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Info);
    ZT_BackendLogStart();
    render(chatty);
    EXPECT_THAT(log_text(), testing::ContainsRegex("info +app +ffmpeg .*: avformat [0-9]+\\."));
    // The filter writes this line in several messages.
    EXPECT_THAT(log_text(), testing::ContainsRegex("info +ffmpeg [^\n]*pts_time[^\n]*stdev"));

    ZT_BackendLogStop();
    render(job);
    EXPECT_THAT(log_text(), Not(HasSubstr("No such filter")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// It is the sanitizer build that sees the leak.
TEST_F(RunnerTest, ACancelledGifLeavesNothingBehind)
{
    const ZT_Job job = hand_job({}, kEndless, dir / "out.gif");
    ASSERT_EQ(runner->submit(&job), 0);
    while (runner->progress().done < 200) {
    }
    runner->cancel();
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log"));
}

} // namespace
