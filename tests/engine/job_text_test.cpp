/*
 * Takes one filled job through its text forms: the job text, which is written, parsed and written
 * again, and the ffmpeg command line. The tests compare whole texts, so a change of order or
 * spacing fails them too. They also check the length that is worked out from a filtergraph when a
 * job gives none, and let bash read a command to prove its quoting.
 */
#include "engine/edit_fixture.h"
#include "support/scratch.h"

using testing::EndsWith;

namespace {

class JobText : public EditFixture {
protected:
    JobText()
    {
        // The two graphs differ on purpose: the job text carries `filtergraph`, the command line
        // `command_graph`. The length doesn't fit into 32 bits, so a narrower type on the way
        // would show.
        job = {.version = kJobVersion,
               .ninputs = 2,
               .input = {"/my film.mp4", "/b.mp4"},
               .filtergraph = "[0:v]null[outv];[1:a]anull[outa]",
               .vout = "outv",
               .aout = "outa",
               .out = {"/out.mp4", "libx264", "aac", 64, 48, ZT_JobQuality::Full,
                       ZT_VideoQuality::Medium, 128, 44100},
               .length = 5'000'000'000,
               .seek = {0, 1500},
               .command_graph = "[0:v]null[outv];[1:a]asetpts=STARTPTS+N/SR/TB,anull[outa]"};
    }

    std::string command_line()
    {
        char line[1024];
        EXPECT_GT(ZT_JobToCommandLine(&job, line), 0);
        return line;
    }
};

TEST_F(JobText, IsWrittenAndReadBack)
{
    const std::string text = text_of(job);
    EXPECT_EQ(text, "ZELTOVAR-JOB 1\nINPUT /my film.mp4\nINPUT /b.mp4\nSEEK 1 1500\n"
                    "FILTERGRAPH [0:v]null[outv];[1:a]anull[outa]\nVOUT outv\nAOUT outa\n"
                    "OUTPUT /out.mp4\nVCODEC libx264\nACODEC aac\nSIZE 64 48\nQUALITY 1\n"
                    "VQUALITY 2\nABITRATE 128\nARATE 44100\nLENGTH 5000000000\nEND\n");
    ZT_Job read;
    ASSERT_EQ(ZT_JobParse(&read, text), 0);
    // Jobs are compared by their texts, so only what is written counts here.
    EXPECT_EQ(text_of(read), text);

    // The buffer holds each character of the text but not the NUL after it, the closest miss there
    // is.
    std::string no_room_for_the_nul(text.size(), '\0');
    EXPECT_EQ(ZT_JobWrite(&job, no_room_for_the_nul), -1);
    EXPECT_EQ(ZT_JobToCommandLine(&job, std::span(no_room_for_the_nul).first(20)), -1);
}

TEST_F(JobText, BadValuesAreDropped)
{
    // Bad values, unknown names and the lower-case `vout` are skipped without failing the parse,
    // and nothing after END is read. The job was filled beforehand, so the result also shows that
    // parsing clears what was there.
    ASSERT_EQ(ZT_JobParse(&job, "\r\nZELTOVAR-JOB 1\r\nINPUT a\nSEEK 0 -5\nSEEK 32 5\nSEEK 0\n"
                                "OUTPUT \nvout x\nQUALITY -7\nVQUALITY 7\nABITRATE 641\nARATE -1\n"
                                "LENGTH -3\nNEW thing\nEND\nVOUT late"),
              0);
    EXPECT_EQ(text_of(job),
              "ZELTOVAR-JOB 1\nINPUT a\nFILTERGRAPH \nVOUT \nOUTPUT \nSIZE 0 0\nQUALITY 1\nEND\n");
}

TEST_F(JobText, BrokenTextsAreRefused)
{
    std::string crowded = "ZELTOVAR-JOB 1\n";
    // The loop runs once more than the limit, so the last INPUT is one too many.
    for (int i = 0; i <= kMaxJobInputs; i++)
        crowded += "INPUT a\n";
    // The others have a wrong version, no header, a SIZE of one number and no END.
    for (const std::string &text :
         {crowded + "END", std::string("ZELTOVAR-JOB 2\nEND"), std::string("VOUT 1\nEND"),
          std::string("ZELTOVAR-JOB 1\nSIZE 4\nEND"), std::string("ZELTOVAR-JOB 1\nVOUT v\n")})
        EXPECT_EQ(ZT_JobParse(&job, text), -1) << text;
}

TEST_F(JobText, AnUnknownLengthIsTheSumOfThePictureTrims)
{
    // Only the trims of pictures count, not atrim. The second case adds 1000, 250 and 1.6 ms,
    // which rounds to 1252. One trim without an end makes the whole length unknown, which is 0.
    const std::pair<const char *, int64_t> cases[] = {
        {"[0:a]atrim=start=1:end=2[a];[0:v]trim=start=1.5:end=4[v]", 2500},
        {"trim=end=1,null, trim=start=9:duration=0.25;trim=end_frame=3:end=0.0016", 1252},
        {"[0:v]trim=end=4[v];[1:v]trim=start=1[w]", 0},
        {"[0:v]null[v]", 0},
    };
    // A length that is given wins, though this graph has no trim at all.
    EXPECT_EQ(ZT_JobEstimateLength(&job), job.length);
    job.length = 0;
    for (const auto &[graph, length] : cases) {
        job.filtergraph = graph;
        EXPECT_EQ(ZT_JobEstimateLength(&job), length) << graph;
    }
}

TEST_F(JobText, TheCommandLineCarriesSeekPointsAndEncoderSettings)
{
    // The graph is broken after each semicolon into quoted pieces, which the shell joins again as
    // nothing but an escaped line end stands between them. An input with a seek point of 0 gets no
    // -ss.
    EXPECT_EQ(command_line(),
              "ffmpeg -y -copyts -start_at_zero \\\n"
              " -autorotate 0 -i '/my film.mp4' \\\n"
              " -noaccurate_seek -ss 1.500 -autorotate 0 -i '/b.mp4' \\\n"
              " -filter_complex '[0:v]null[outv];'\\\n"
              "'[1:a]asetpts=STARTPTS+N/SR/TB,anull[outa];'\\\n"
              "'[outv]scale=64:48,format=pix_fmts=yuv420p[_zt_v];'\\\n"
              "'[outa]aformat=sample_fmts=fltp:sample_rates=44100[_zt_a]' \\\n"
              " -map '[_zt_v]' -map '[_zt_a]' -c:v libx264 -crf 24 -c:a aac -b:a 128000"
              " \\\n '/out.mp4'");

    using enum ZT_JobQuality;
    const std::pair<ZT_JobOutput, const char *> cases[] = {
        {{"o.mp4", "mpeg4", "aac"}, " -c:v mpeg4 -q:v 8 -c:a aac -b:a 96000"},
        {{"o.avi", "mjpeg", "mp2", 0, 0, Full}, " -c:v mjpeg -q:v 3 -c:a mp2 -b:a 160000"},
        {{"o.mkv", "libvpx-vp9", "pcm_s16le", 100, 10, Full},
         " -c:v libvpx-vp9 -b:v 6000 -c:a pcm_s16le"},
        {{"o.mkv", "libvpx-vp9", "flac", 100}, " -c:v libvpx-vp9 -c:a flac"},
        // Those that the runner replaces, and those it chooses itself.
        {{"o.mp4", "nosuchencoder", "flac", 0, 0, Full},
         " -c:v libx264 -crf 20 -c:a aac -b:a 160000"},
        {{"o.avi"}, " -c:v mpeg4 -q:v 8 -c:a libmp3lame -b:a 96000"},
        // A name that tells no container is written as MP4, and a picture file once.
        {{"o"}, " -c:v libx264 -crf 30 -c:a aac -b:a 96000 -f mp4"},
        {{"o.png"}, " -c:v png -update 1"},
    };
    for (const auto &[output, options] : cases) {
        job.out = output;
        // The expected end starts at the last -map, so an unexpected option ahead of the codecs
        // fails the case too.
        EXPECT_THAT(command_line(), EndsWith(std::string("]'") + options + " \\\n '" +
                                             output.output.c_str() + "'"));
    }
}

TEST_F(JobText, AShellTakesAnyFileNameAsItIs)
{
    const ScratchDir dir;
    job.out.output = "a \"b\" \\ $HOME $(echo x) `echo y` !! 'c'";
    // A function takes the place of ffmpeg and prints its last argument, the output name. History
    // expansion is off in scripts unless set, and without it the `!!` would prove nothing.
    write_file(dir / "script",
               "set -o history -H\nffmpeg() { printf %s \"${@: -1}\"; }\n" + command_line() + "\n");
    EXPECT_EQ(job.out.output, run_shell("bash " + shell_word(dir / "script")).output);
}

} // namespace
