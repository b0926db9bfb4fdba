// The life of a job: its states, slices and refusals, and the libraries' messages.
#include "engine/runner_fixture.h"
#include "platform/unfinished.h"

#include <cstring>
#include <filesystem>
#include <malloc.h>
#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime has it, though GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// Takes days to render, and needs no input.
const std::string kEndless = "testsrc=s=128x72:d=10000000[outv];anullsrc[outa]";

TEST_F(RunnerTest, AJobGoesFromIdleToDoneWithRisingProgress)
{
    EXPECT_STREQ(runner->name(), "local");
    // Cancelling without a job has to change nothing: the state stays Idle and there is no
    // message.
    runner->cancel();
    EXPECT_EQ(runner->progress().state, ZT_JobState::Idle);
    EXPECT_EQ(runner->result().message, "");

    const std::string source = make_movie(dir / "in.mkv", {.length = 8000});
    // The job's length is only an estimate. Without one, the total comes from the source, 8000 ms.
    // An estimate of 1000 is too short, and the total grows to 8000 as the job goes on. One of
    // 9000 is too long, and the total stays while done is raised to it, so a finished job always
    // ends with done equal to total.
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
            // Slices may stand still but not fall back.
            const int64_t before = progress.done;
            progress = runner->progress();
            EXPECT_GE(progress.done, before);
        }
        EXPECT_EQ(progress.done, c.total_after);
        EXPECT_EQ(progress.total, c.total_after);

        // A cancel that comes after the end must not turn Done into Cancelled or remove the file.
        // The next case then submits to the same runner again and replaces out.mkv.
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
    // The first slices may finish without any output yet. That the call returns at all is the
    // point here, since this graph never runs dry and never waits for a file.
    while (runner->progress().done == 0) {
    }

    const ZT_Job second = hand_job({}, kEndless, dir / "second.mkv");
    // The refusal must not touch the running job: its state stays Running, and no file for the
    // second job appears in the list below.
    EXPECT_EQ(runner->submit(&second), -1);
    EXPECT_THAT(log_text(), HasSubstr("Busy: a job is already running"));
    EXPECT_EQ(runner->progress().state, ZT_JobState::Running);
    // The output grows under a name of its own beside the target, which keeps its old content
    // until the job is done. The names are compared in order, and the unfinished one sorts before
    // "log".
    EXPECT_THAT(list_dir(dir.path()),
                testing::ElementsAre(testing::Truly(Unfinished_IsOurName), "log", "out.mkv"));
    EXPECT_EQ(read_file(dir / "out.mkv"), "earlier");

    runner->cancel();
    EXPECT_EQ(runner->progress().state, ZT_JobState::Cancelled);
    EXPECT_EQ(runner->result().message, "Cancelled");
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log", "out.mkv"));
    EXPECT_EQ(read_file(dir / "out.mkv"), "earlier");

    // The job refused before is taken now that the first is gone. Destroying the runner in the
    // middle of it has to clean up just as cancel does.
    ASSERT_EQ(runner->submit(&second), 0);
    runner.reset();
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log", "out.mkv"));
}

TEST_F(RunnerTest, AFaultyJobIsRefusedAndLeavesAnEarlierFileAlone)
{
    const std::string source = make_movie(dir / "one.mkv", {.length = 400});
    const std::string two = dir / "two.mkv", output = dir / "out.mp4";
    // Mapping the pictures twice and the sound not at all gives a file with two video streams and
    // no audio, which several of the cases need.
    run_ffmpeg("-i " + shell_word(source) + " -map 0:v -map 0:v -c copy " + shell_word(two));
    // The concat filter gets the 33 inputs that it asks for, so the graph is valid and only the
    // number of uses is at fault.
    std::string crowded;
    for (int i = 0; i < 33; ++i)
        crowded += "[0:v]";

    // Each message is the beginning of the one expected. The crop is well formed and fails only
    // when the real picture size is known, hence another message than for an unknown filter. A
    // label such as [0:v:-1] can't be read as a stream at all, while [0:v:2] is readable but asks
    // for a third stream where there are two.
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
    // One runner takes all the cases in turn, so a refused job must not keep it from taking the
    // next.
    for (const auto &[graph, message] : cases) {
        const ZT_Job job = hand_job({two}, graph, output);
        EXPECT_EQ(runner->submit(&job), -1) << graph;
        EXPECT_EQ(runner->result().state, ZT_JobState::Failed) << graph;
        EXPECT_THAT(runner->result().message.c_str(), StartsWith(message));
        EXPECT_EQ(read_file(output), "earlier") << graph;
    }
    EXPECT_EQ(render(hand_job({two}, "[0:v]null[outv]")), "The job has no output file");
    // Using the second video stream alone is allowed; only both together are refused.
    EXPECT_EQ(render(hand_job({two}, "[0:v:1]null[outv]", output)), "");
}

TEST_F(RunnerTest, TheLibrariesMessagesReachTheLogAtItsLevelAndNeverTheConsole)
{
    const ZT_Job job = hand_job({}, "no_such_filter[outv]", dir / "out.mp4");
    // The showinfo filter reports each picture at the info level, so its lines tell whether the
    // log's level is respected.
    const ZT_Job chatty = hand_job({}, "color=d=0.04,showinfo[outv]", dir / "out.avi");
    // Capturing goes on until the last line, so it covers the renders before the log is started
    // and after it is stopped too.
    testing::internal::CaptureStderr();
    render(job);
    EXPECT_THAT(log_text(), Not(HasSubstr("No such filter")));

    // From here the failed filter, an error, has to appear, and showinfo's lines have to stay out.
    ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Warning);
    ZT_BackendLogStart();
    render(job);
    render(chatty);
    EXPECT_THAT(log_text(), testing::ContainsRegex("error +ffmpeg +.* No such filter"));
    EXPECT_THAT(log_text(), Not(HasSubstr("pts_time")));

    // Opening the log anew also empties it. The check after ZT_BackendLogStop relies on that, as
    // the text it must not find was in the log before.
    ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Info);
    ZT_BackendLogStart();
    render(chatty);
    EXPECT_THAT(log_text(), testing::ContainsRegex("info +app +ffmpeg .*: avformat [0-9]+\\."));
    // The filter writes this line in several messages.
    EXPECT_THAT(log_text(), testing::ContainsRegex("info +ffmpeg [^\n]*pts_time[^\n]*stdev"));

    // With the forwarding stopped, the libraries' messages must be dropped and not fall back to
    // the console.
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
    // At 25 pictures a second, 200 ms mean that several pictures have gone through before the job
    // is cut off.
    while (runner->progress().done < 200) {
    }
    runner->cancel();
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("log"));
}

} // namespace

// What the process holds on the heap, mapped blocks included.
size_t heap_bytes()
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer puts its own allocator in place of malloc, so the C library's figures would
    // tell nothing.
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks, as pictures need, are mapped one by one and counted in hblkhd only; uordblks
    // alone would miss them.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

int thread_count()
{
    const std::string status = read_file("/proc/self/status");
    // The number follows a tab, which stoi skips, and it stops at the line's end.
    return std::stoi(status.substr(status.find("Threads:") + std::strlen("Threads:")));
}

// Every decoder of pictures would get a thread for each core, and with reading ahead all of them
// would start at once, each holding pictures for each of its threads.
TEST_F(RunnerTest, ManyFilesShareTheThreadsAndTheRenderGivesBackAllThatItHeld)
{
    constexpr int kFiles = 6;
    constexpr int kThreads = 8;
    // A fixed number of threads makes the limits below the same on any machine.
    runner = ZT_CreateLocalBackend(kThreads);
    std::vector<std::string> sources;
    std::string graph, joined;
    for (int i = 0; i < kFiles; i++) {
        sources.push_back(make_movie(dir / ("in" + std::to_string(i) + ".mp4"),
                                     {.id = i, .width = 640, .height = 360, .length = 1000}));
        // The first file gives "[0:v]trim=end=0.8,setpts=PTS-STARTPTS,fps=25/1[v0];" and adds
        // "[v0]" to the inputs of concat.
        const std::string label = "v" + std::to_string(i);
        graph += "[" + std::to_string(i) + ":v]trim=end=0.8,setpts=PTS-STARTPTS,fps=25/1[" + label +
                 "];";
        joined += "[" + label + "]";
    }
    ZT_Job job = hand_job(sources, graph + joined + "concat=n=" + std::to_string(kFiles) + "[outv]",
                          dir / "out.mkv");
    // The stretch is in milliseconds and has to agree with the graph's trim=end=0.8.
    for (int i = 0; i < kFiles; i++)
        job.reads[i] = {.count = 1, .from = {0}, .to = {800}};

    ASSERT_EQ(render(job), "") << "the first render meets what the libraries set up only once";
    // Measured after the first render, so that what the libraries keep for good isn't taken for a
    // leak.
    const size_t held_before = heap_bytes();
    const int threads_before = thread_count();
    int most_threads = threads_before;
    ASSERT_EQ(runner->submit(&job), 0);
    // Threads are counted between slices, while the job still holds its decoders, graphs and
    // encoder.
    while (runner->progress().state == ZT_JobState::Running)
        most_threads = std::max(most_threads, thread_count());
    ASSERT_EQ(runner->result().state, ZT_JobState::Done);

    // Three decoders at once with two threads each, the encoder's and two graphs' threads.
    EXPECT_LE(most_threads - threads_before, 3 * 2 + 3 * kThreads);
    // The allowance is less than one picture: 640x360 at 12 bits a pixel takes 345600 bytes
    // against 262144, so even a single one kept would show.
    EXPECT_LE(heap_bytes(), held_before + 256 * 1024);
}
