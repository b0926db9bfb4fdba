/*
 * Checks how an edit is divided into pieces that can be rendered ahead, and how playback is put
 * together from finished pieces and live stretches. The fixture's edit is 25,000 ms long, which
 * gives pieces from 0, 10,000 and 20,000, the last one only 5000 long. The tests ask for the
 * pieces' jobs and keys, change the timeline to see which keys follow, and turn lists of rendered
 * pieces into play steps.
 */
#include "engine/render.h"

#include "engine/edit_fixture.h"

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

namespace {

class RenderPlan : public EditFixture {
protected:
    RenderPlan()
    {
        add_clip(0, add_imagined_movie("/a.mp4"), 0, 20'000);
        add_clip(0, 0, 30'000, 35'000);
    }

    std::vector<ZT_PlayStep> plan(int64_t from, std::initializer_list<bool> rendered,
                                  size_t room = 8)
    {
        std::vector<ZT_PlayStep> steps(room);
        // The plan fills at most the room it is given and returns how many steps it wrote, so the
        // vector is cut to those in use.
        steps.resize(ZT_RenderPlan(tl, from, rendered, steps));
        return steps;
    }

    // Which pieces get another key through a change.
    std::vector<int> stale_after(const std::function<void()> &change)
    {
        ZT_Key before[3], after;
        for (int piece = 0; piece < 3; piece++)
            EXPECT_EQ(ZT_RenderPieceKey(tl, piece, &before[piece]), 0);
        // The old keys must all be taken before this, since the change works on the same timeline.
        change();
        std::vector<int> stale;
        for (int piece = 0; piece < 3; piece++) {
            ZT_RenderPieceKey(tl, piece, &after);
            if (after != before[piece].view())
                stale.push_back(piece);
        }
        return stale;
    }
};

TEST_F(RenderPlan, TheLastPieceIsShorterAndThereIsNoneAfterIt)
{
    EXPECT_EQ(ZT_RenderPieces(tl), 3);
    ASSERT_EQ(ZT_RenderPieceJob(&job, tl, 2, "/piece.mov"), ZT_JobError::Ok);
    EXPECT_THAT(text_of(job),
                testing::EndsWith("OUTPUT /piece.mov\nVCODEC mjpeg\nACODEC pcm_s16le\nSIZE 0 0\n"
                                  "QUALITY 0\nLENGTH 5000\nEND\n"));

    ZT_Key key = "stale";
    EXPECT_EQ(ZT_RenderPieceJob(&job, tl, 3, "/piece.mov"), ZT_JobError::Empty);
    EXPECT_EQ(ZT_RenderPieceKey(tl, 3, &key), -1);
    EXPECT_EQ(key, "");

    // Without its second clip the edit ends at 20,000, exactly on a border, and no empty third
    // piece may be counted.
    ZT_TimelineRemoveClip(tl, 1);
    EXPECT_EQ(ZT_RenderPieces(tl), 2);
}

TEST_F(RenderPlan, AChangeMakesOnlyThePiecesStaleThatShowIt)
{
    EXPECT_THAT(stale_after([&] { tl->clips[1].volume = 0.5; }), ElementsAre(2));
    EXPECT_THAT(stale_after([&] { ZT_TimelineSplit(tl, 0, 3010); }), ElementsAre(0));
    EXPECT_THAT(stale_after([&] { ZT_TimelineSetRange(tl, 100, 200); }), IsEmpty());
    EXPECT_THAT(stale_after([&] { tl->sources[0].key = "0123456789abcdef"; }),
                ElementsAre(0, 1, 2));
}

TEST_F(RenderPlan, JoinsUnrenderedPiecesIntoLiveSteps)
{
    // At 12,500 playback is 2500 into piece 1, which has 7500 left. Piece 2 has no entry in the
    // list and counts as unrendered.
    EXPECT_THAT(plan(12'500, {false, true}), ElementsAre(FieldsAre(1, 12'500, 7500, 2500),
                                                         FieldsAre(kLivePiece, 20'000, 5000, 0)));
    EXPECT_THAT(plan(-5, {}), ElementsAre(FieldsAre(kLivePiece, 0, 25'000, 0)));
    EXPECT_THAT(plan(0, {true, true}, 1), ElementsAre(FieldsAre(0, 0, 10'000, 0)));
    EXPECT_THAT(plan(25'000, {true, true, true}), IsEmpty());
    EXPECT_THAT(plan(0, {}, 0), IsEmpty());

    // The clip now ends at kMaxTimeMs, and the long gap before it belongs to the same live step.
    ZT_TimelineMoveClip(tl, 1, kMaxTimeMs - 5000);
    EXPECT_THAT(plan(0, {false}), ElementsAre(FieldsAre(kLivePiece, 0, kMaxTimeMs, 0)));
}

TEST_F(RenderPlan, APieceIsPlayedFromItsOffset)
{
    ZT_RenderPlayJob(&job, "/piece.mov", 2500, 7500, true);
    EXPECT_EQ(text_of(job),
              "ZELTOVAR-JOB 1\nINPUT /piece.mov\nSEEK 0 2500\nFILTERGRAPH "
              "[0:v]trim=start=2.500:duration=7.500,setpts=PTS-STARTPTS[outv];"
              "[0:a]atrim=start=2.500:duration=7.500,asetpts=PTS-STARTPTS[outa]\n"
              "VOUT outv\nAOUT outa\nOUTPUT \nSIZE 0 0\nQUALITY 0\nLENGTH 7500\nEND\n");
}

} // namespace
