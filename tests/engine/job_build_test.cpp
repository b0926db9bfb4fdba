// The text of the jobs that are built. What they render is in exact_render_test.cpp.
#include "engine/edit_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// The sources name no real files, so only the text of a job is checked. Both helpers build anew on
// each call, which lets a test change the edit and look again.
class JobBuild : public EditFixture {
protected:
    std::string graph()
    {
        EXPECT_EQ(build(), ZT_JobError::Ok);
        return job.filtergraph.c_str();
    }

    std::vector<int64_t> seeks()
    {
        EXPECT_EQ(build(), ZT_JobError::Ok);
        return {job.seek, job.seek + job.ninputs};
    }

    // A length of 0 makes a still, another length an animation. With its rate left at 0, an
    // animation counts as ten pictures a second: 2000 ms give a loop of 20.
    int add_imagined_picture(int64_t length)
    {
        const int source = ZT_TimelineAddSource(tl, "/picture", length, true, false);
        ZT_SourceSetVideo(&tl->sources[source], 100, 100, 0, 0, 0, 0);
        (length == 0 ? tl->sources[source].is_still : tl->sources[source].is_anim) = true;
        return source;
    }

    const int a = add_imagined_movie("/a.mp4");
    const int b = add_imagined_movie("/b.mp4");
};

TEST_F(JobBuild, OneTrackWithAGapAndEffects)
{
    tl->pad_color = 0xFF12AB34;
    // The clip begins at 1000, so a second of plain picture and silence must fill the gap. A
    // volume of 0 keeps the sound in the graph.
    add_clip(0, a, 2000, 7000, 1000).volume = 0;
    // Given no place, the clip follows at 6000. Its 2 s fade out starts at 5 - 2 = 3 s, and the
    // edit lasts 11000 ms.
    add_fade(add_clip(0, b, 0, 5000), 0, 2);
    out.output = "/out.mp4";

    ASSERT_EQ(build(), ZT_JobError::Ok);
    // The first input is read from 2000, yet its trim still starts at 2.000: trims count in the
    // time of the source, not from the seek point. An input read from 0 gets no SEEK line.
    EXPECT_EQ(text_of(job),
              "ZELTOVAR-JOB 1\nINPUT /a.mp4\nINPUT /b.mp4\nSEEK 0 2000\nFILTERGRAPH "
              "color=c=0x12AB34:s=640x360:r=25/1:d=1.000,setsar=1[v0];"
              "anullsrc=r=48000:cl=stereo,atrim=duration=1.000,"
              "aformat=sample_rates=48000:channel_layouts=stereo[a0];"
              "[0:v]trim=start=2.000:end=7.000,setpts=PTS-STARTPTS,setsar=1,fps=25/1[v1];"
              "[0:a]atrim=start=2.000:end=7.000,asetpts=PTS-STARTPTS,"
              "aformat=sample_rates=48000:channel_layouts=stereo,volume=0.000[a1];"
              "[1:v]trim=start=0.000:end=5.000,setpts=PTS-STARTPTS,setsar=1,fps=25/1,"
              "fade=t=out:st=3.000:d=2.000[v2];"
              "[1:a]atrim=start=0.000:end=5.000,asetpts=PTS-STARTPTS,"
              "aformat=sample_rates=48000:channel_layouts=stereo,afade=t=out:st=3.000:d=2.000[a2];"
              "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[outv][outa]\n"
              "VOUT outv\nAOUT outa\nOUTPUT /out.mp4\nSIZE 0 0\nQUALITY 1\nLENGTH 11000\nEND\n");
}

TEST_F(JobBuild, StackedTracksAndMixedSound)
{
    add_clip(0, a, 0, 2000);
    // The clip ends a second before the edit does. Above the lowest track the rest is transparent
    // black, so that the tracks below stay visible.
    add_clip(1, add_imagined_picture(2000), 0, 1000).fit = ZT_Fit::Stretch;
    add_clip(2, b, 0, 2000);
    // Hiding a track takes away its picture only, and its sound is still mixed in.
    tl->tracks[2].hidden = true;
    add_clip(3, add_imagined_picture(0), 0, 2000).fit = ZT_Fit::Fill;

    // The picture and sound of one piece share a number, so the hidden track uses up 3 and the
    // next picture is v4. Since amix doesn't normalize, two loud tracks can add up to more than
    // full scale, which is why a limiter follows.
    EXPECT_EQ(graph(),
              "[0:v]trim=start=0.000:end=2.000,setpts=PTS-STARTPTS,setsar=1,fps=25/1[v0];"
              "[0:a]atrim=start=0.000:end=2.000,asetpts=PTS-STARTPTS,"
              "aformat=sample_rates=48000:channel_layouts=stereo[a0];"
              "[v0][a0]concat=n=1:v=1:a=1[t0v][t0a];"
              "[1:v]loop=loop=-1:size=20:start=0,setpts=N*1/(10*TB),trim=start=0.000:end=1.000,"
              "setpts=PTS-STARTPTS,scale=640:360,setsar=1,fps=25/1,format=yuva420p[v1];"
              "color=c=black@0:s=640x360:r=25/1:d=1.000,format=yuva420p,setsar=1[v2];"
              "[v1][v2]concat=n=2:v=1:a=0[t1v];"
              "[2:a]atrim=start=0.000:end=2.000,asetpts=PTS-STARTPTS,"
              "aformat=sample_rates=48000:channel_layouts=stereo[a3];"
              "[a3]concat=n=1:v=0:a=1[t2a];"
              "[3:v]null,scale=640:360:force_original_aspect_ratio=increase,crop=640:360,setsar=1,"
              "format=yuva420p,loop=loop=-1:size=1:start=0,setpts=N*1/(25*TB),"
              "trim=start=0.000:end=2.000,setpts=PTS-STARTPTS,fps=25/1,format=yuva420p[v4];"
              "[v4]concat=n=1:v=1:a=0[t3v];"
              "[t0v][t1v]overlay=format=auto:eof_action=pass[c0];"
              "[c0][t3v]overlay=format=auto:eof_action=pass[outv];"
              "[t0a][t2a]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0,"
              "alimiter=limit=1:level=0:latency=1[outa]");
}

TEST_F(JobBuild, AStillRepeatsAtTheEditsRate)
{
    tl->rate_num = 30000;
    tl->rate_den = 1001;
    tl->out_width = 200;
    tl->out_height = 100;
    add_clip(0, add_imagined_picture(0), 1000, 6000);

    EXPECT_EQ(graph(), "[0:v]null,scale=200:100:force_original_aspect_ratio=decrease,"
                       "pad=200:100:(ow-iw)/2:(oh-ih)/2:color=0x000000,setsar=1,format=yuv420p,"
                       "loop=loop=-1:size=1:start=0,setpts=N*1001/(30000*TB),"
                       "trim=start=1.000:end=6.000,setpts=PTS-STARTPTS,fps=30000/1001[v0];"
                       "[v0]concat=n=1:v=1:a=0[outv]");
    // The clip starts at 1000, but a single repeated picture has no later place to seek to.
    EXPECT_EQ(job.seek[0], 0);
    EXPECT_EQ(job.aout, "");
}

TEST_F(JobBuild, TheFrameSizeFollowsTheSettingsAndTheEdit)
{
    using enum ZT_JobQuality;
    struct Picture {
        int width, height, sar_num = 1;
    };
    constexpr Picture wide{640, 360}, unknown{0, 0};
    // A width of 0 leaves the size to the source, whatever the height. A height of 0 follows the
    // shape of the picture: 203 becomes 202, and 202 * 360 / 640 = 113.6 becomes 114. With a
    // source of unknown size, -2 leaves the height to the scale filter.
    const struct {
        Picture source;
        ZT_JobQuality quality;
        int width, height;
        const char *fit;
    } cases[] = {
        {wide, Full, 0, 100, ",setsar=1,fps"},
        {wide, Quick, 0, 100, ",scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:"},
        {wide, Full, 201, 1, ",scale=200:2:force_original_aspect_ratio=decrease,pad=200:2:"},
        {wide, Full, 203, 0, ",scale=202:114:force_original_aspect_ratio=decrease,pad=202:114:"},
        {unknown, Full, 64, 64, ",scale=64:64:force_original_aspect_ratio=decrease,pad=64:64:"},
        {unknown, Full, 203, 0, ",scale=203:-2,setsar=1,"},
        {unknown, Full, 0, 0, ",fps"},
        {unknown, Quick, 0, 0, ",scale=320:-2,setsar=1,"},
        // Where the scale filter would leave a side of one pixel or none, each side keeps two, so
        // that it stays seen in the chroma of each picture. 1.5 rows come to two.
        {{400, 3}, Full, 200, 100, ",scale=200:100:force_original_aspect_ratio=decrease,pad="},
        {{403, 3}, Full, 200, 100, ",scale=200:2,pad=200:100:"},
        {{1, 400}, Full, 640, 360, ",scale=2:360,pad=640:360:"},
        {{300, 3, 2}, Full, 200, 100, ",scale=iw*sar:ih,setsar=1,scale=200:2,pad=200:100:"},
    };
    add_clip(0, a, 0, 1000);
    for (const auto &[source, quality, width, height, fit] : cases) {
        ZT_SourceSetVideo(&tl->sources[a], source.width, source.height, source.sar_num, 1, 25, 1);
        out = {.width = width, .height = height, .quality = quality};
        EXPECT_THAT(graph(), HasSubstr(std::string("setpts=PTS-STARTPTS") + fit));
    }
}

TEST_F(JobBuild, WithoutAFrameSizeAFlatPictureKeepsTwoRows)
{
    ZT_SourceSetVideo(&tl->sources[a], 0, 0, 0, 0, 25, 1);
    add_clip(0, a, 0, 1000);
    add_clip(0, b, 0, 1000);
    out.quality = ZT_JobQuality::Quick;
    // The quick width is 320. Two rows of 640 come to exactly one, which -2 rounds up to two.
    // Those of 641 come to 0.998, which it would round to none, so the 2 is written out.
    const std::pair<int, const char *> cases[] = {
        {640, ",scale=320:-2,setsar=1,"},
        {641, ",scale=320:2,setsar=1,"},
    };
    for (const auto &[width, fit] : cases) {
        ZT_SourceSetVideo(&tl->sources[b], width, 2, 1, 1, 25, 1);
        EXPECT_THAT(graph(), HasSubstr(std::string("[1:v]trim=start=0.000:end=1.000,"
                                                   "setpts=PTS-STARTPTS") +
                                       fit));
    }
}

TEST_F(JobBuild, ASourceOfUnknownSizeIsAlwaysScaled)
{
    add_clip(0, a, 0, 1000);
    tl->out_width = 640;
    tl->out_height = 360;
    // A movie that already has the size of the frame isn't scaled. With its size unknown that
    // can't be told, so the scale has to be there.
    tl->sources[a].width = tl->sources[a].height = 0;
    EXPECT_THAT(graph(), HasSubstr(",scale=640:360:"));
}

TEST_F(JobBuild, SoundAloneNeedsAFrameSizeForItsPlainPicture)
{
    const int song = ZT_TimelineAddSource(tl, "/song", 4000, false, true);
    add_clip(0, song, 0, 2000);
    add_clip(0, song, 2000, 4000);
    ZT_TimelineSetCrossfade(tl, 1, 1000, nullptr);
    EXPECT_EQ(build(), ZT_JobError::Empty);

    // The crossfade overlaps the clips by a second, so the plain picture lasts 2 + 2 - 1 = 3 s.
    tl->out_width = tl->out_height = 64;
    EXPECT_THAT(graph(),
                testing::EndsWith("[a0][a1]acrossfade=d=1.000[xa1];[xa1]concat=n=1:v=0:a=1[outa];"
                                  "color=c=0x000000:s=64x64:r=25/1:d=3.000,setsar=1[outv]"));
}

TEST_F(JobBuild, RefusesWhatItCannotRender)
{
    // Both modules are registered by address, and being static they outlive the test. The first is
    // flagged as no filter; the second has a callback that fails with -1.
    static const ZT_Module kByHand = {kModuleVersion, "by_hand", nullptr, kModuleNotAFilter, {},
                                      nullptr,        nullptr};
    static const ZT_Module kFailing = {
        kModuleVersion, "failing", nullptr, 0, {}, nullptr, [](auto, auto, auto) { return -1; }};
    ZT_RegisterModule(&kByHand);
    ZT_RegisterModule(&kFailing);

    using enum ZT_JobError;
    // Each function spoils an edit of one good clip in its own way. A semicolon separates chains
    // in a filtergraph, so a crossfade name that holds one must not get into the text.
    const std::pair<ZT_JobError, void (*)(ZT_Timeline *)> cases[] = {
        {Empty, [](auto tl) { tl->nclips = 0; }},
        {Empty, [](auto tl) { tl->tracks[0].hidden = tl->tracks[0].muted = true; }},
        {MissingSource, [](auto tl) { tl->clips[0].source = tl->nsources; }},
        {MissingSource, [](auto tl) { tl->clips[0].track = 1; }},
        {UnknownModule, [](auto tl) { tl->clips[0].crossfade_kind = "a;b"; }},
        {UnknownModule, [](auto tl) { ZT_ClipAddEffect(tl->clips, "Fade"); }},
        {NotAFilter, [](auto tl) { ZT_ClipAddEffect(tl->clips, "by_hand"); }},
        {TooComplex, [](auto tl) { ZT_ClipAddEffect(tl->clips, "failing"); }},
        {TooComplex,
         [](auto tl) {
             // These 199 cuts leave 200 clips of 200 ms, too many for one graph.
             for (int64_t t = 200; t < 40'000; t += 200)
                 ZT_TimelineSplit(tl, 0, t);
         }},
        {NoFrameSize,
         [](auto tl) {
             // An unknown size alone doesn't stop a build. Moving the clip to 1000 opens a gap,
             // and the plain picture that fills it needs a size.
             tl->sources[0].width = 0;
             ZT_TimelineMoveClip(tl, 0, 1000);
         }},
        {FrameTooLarge, [](auto tl) { tl->out_width = tl->out_height = 8194; }},
        {FrameTooLarge,
         [](auto tl) { std::tie(tl->out_width, tl->out_height) = std::pair(2, 20'000); }},
    };
    for (const auto &[error, spoil] : cases) {
        clear_edit();
        add_clip(0, a, 0, 40'000);
        spoil(tl);
        EXPECT_EQ(build(), error) << ZT_JobErrorString(error);
    }
    EXPECT_STREQ(ZT_JobErrorString(NoFrameSize), "The frame size isn't known (files not probed)");
    EXPECT_STREQ(ZT_JobErrorString(static_cast<ZT_JobError>(-1)), "Unknown error");
}

TEST_F(JobBuild, ClipsShareAnInputOnlyWhenItIsAtTheirPlaceInTime)
{
    add_clip(0, a, 1000, 3000);
    // This clip lies further on in the source, so the same input reads past 3000 to 5000.
    add_clip(0, a, 5000, 7000);
    EXPECT_THAT(seeks(), ElementsAre(1000)) << "read onward";
    // At 1000 in the edit the first clip is at 2000 in the source too, so one input serves both
    // tracks.
    add_clip(1, a, 2000, 3000, 1000);
    EXPECT_THAT(seeks(), ElementsAre(1000)) << "read together";
    // The track has already read up to 7000, and an input isn't read backwards.
    add_clip(0, a, 4000, 5000);
    EXPECT_THAT(seeks(), ElementsAre(1000, 4000)) << "back in the source";
    // At 2000 in the edit the first track is at 5000 in this source, and one input can't be in two
    // places at once.
    add_clip(1, a, 20'000, 23'000, 2000);
    EXPECT_THAT(seeks(), ElementsAre(1000, 4000, 20'000)) << "further on, at the same time";
}

TEST_F(JobBuild, RefusesAnEditThatNeedsMoreInputsThanAJobHas)
{
    // The clips go backwards through the source, so no two can share an input.
    for (int i = kMaxJobInputs; i > 0; i--)
        add_clip(0, a, i * 1000, i * 1000 + 1000);
    EXPECT_EQ(seeks().size(), kMaxJobInputs);
    add_clip(0, a, 0, 1000);
    EXPECT_EQ(build(), ZT_JobError::TooComplex);
}

TEST_F(JobBuild, SeventyCutsBetweenPicturesFitIntoTheGraph)
{
    // A picture lasts 40 ms, so the starts at 7, 807 and 1607 fall between two. The clips go
    // forward through the source and can share one input.
    for (int i = 0; i < 70; i++)
        add_clip(0, a, i * 800 + 7, i * 800 + 720);
    EXPECT_THAT(graph(), HasSubstr("end_frame"));
}

TEST_F(JobBuild, AnOrdinaryStretchIsTheJobOfItsWindow)
{
    add_fade(add_clip(0, a, 1000, 21'000), 1, 2);
    add_clip(0, b, 0, 5000);
    const auto window = std::make_unique<ZT_Timeline>();
    ZT_TimelineWindow(window.get(), tl, 2000, 20'000);
    ASSERT_EQ(ZT_JobBuild(&job, window.get(), &out), ZT_JobError::Ok);
    // The window begins 2 s into the clip. The time stamps are raised by 2 s for the fades, which
    // count from the start of the whole clip, so the fade out stays at 20 - 2 = 18 s. They return
    // to 0 afterwards.
    EXPECT_THAT(job.filtergraph.c_str(),
                HasSubstr(",setpts=PTS+2.000/TB,fade=t=in:st=0:d=1.000,"
                          "fade=t=out:st=18.000:d=2.000,setpts=PTS-STARTPTS[v0]"));

    ZT_Job stretch;
    ASSERT_EQ(ZT_JobBuildStretch(&stretch, tl, 2000, 20'000, &out), ZT_JobError::Ok);
    EXPECT_EQ(text_of(stretch), text_of(job));
}

TEST_F(JobBuild, AFrameReadsOnlyWhatIsOnShow)
{
    add_clip(0, a, 0, 30'000);
    add_clip(0, b, 0, 30'000);
    // The crossfade pulls `b` back to 10'000, so both clips show from there to 30'000. The last
    // one runs from 40'000 to 41'000.
    ZT_TimelineSetCrossfade(tl, 1, 20'000, nullptr);
    add_clip(0, a, 0, 1000);

    ASSERT_EQ(ZT_JobBuildFrame(&job, tl, 25'010, ZT_JobQuality::Quick), ZT_JobError::Ok);
    // 25'010 lies in the picture that starts at 25'000. `b` began 10 s later, so it is at 15'010
    // and read from 15'000. The third clip opens no input.
    EXPECT_THAT(std::span(job.seek, job.ninputs), ElementsAre(25'000, 15'000));
    EXPECT_THAT(job.filtergraph.c_str(), Not(HasSubstr(":a]")));
    EXPECT_EQ(ZT_JobBuildFrame(&job, tl, 41'000, ZT_JobQuality::Quick), ZT_JobError::Empty);
}

} // namespace
