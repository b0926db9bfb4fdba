// Long sequences of random edits, with what must hold after every one of them.
#include "model/edits.h"
#include "model/project.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Together 16000 edits per run. Each sequence starts from a new edit, so a failure can be traced
// with its seed and step alone.
constexpr int kSequences = 40;
constexpr int kSteps = 400;

// Each operation returns a negative number when it is refused.
class RandomEditor {
public:
    // Only borrows the edit, which has to outlive the editor.
    RandomEditor(ZT_Timeline *tl, unsigned seed) : tl_(tl), random_(seed) {}

    int64_t add_clip()
    {
        // Drawn before the call because the end depends on it.
        const int64_t in = time();
        return ZT_TimelineAddClip(tl_, track(), source(), in, end_after(in), time());
    }

    int64_t append()
    {
        const int64_t in = time();
        return ZT_TimelineAppendToTrack(tl_, track(), source(), in, end_after(in));
    }

    int64_t add_track() { return ZT_TimelineAddTrack(tl_, ZT_TrackKind(below(2))); }
    int64_t remove_track() { return ZT_TimelineRemoveTrack(tl_, track()); }
    int64_t split() { return ZT_TimelineSplit(tl_, track(), time()); }
    int64_t move() { return ZT_TimelineMoveClip(tl_, clip(), time()); }

    int64_t trim()
    {
        // Half of the trims begin at 0, where a source begins.
        const int64_t in = below(2) ? 0 : time();
        return ZT_TimelineTrimClip(tl_, clip(), in, end_after(in));
    }

    int64_t crossfade()
    {
        const char *kinds[] = {nullptr, "", "fade", "dissolve", "wipeleft", "Bad"};
        // The length is mostly 0 to 29, and 0 takes the crossfade away. "Bad" has a capital and is
        // there to be refused.
        return ZT_TimelineSetCrossfade(tl_, clip(), end_after(0), kinds[below(std::size(kinds))]);
    }

    // The lanes show the track without a dragged clip, so the forecast must be exact.
    int64_t remove()
    {
        const int removed = clip();
        std::vector<int64_t> forecast, starts;
        // If the index to remove is outside the table, nothing is skipped and the forecast is the
        // present state, which is also what the refused removal must leave.
        for (int i = 0; i < tl_->nclips; i++)
            if (i != removed)
                forecast.push_back(ZT_TimelineStartWithout(tl_, i, removed));
        const int result = ZT_TimelineRemoveClip(tl_, removed);
        for (const ZT_Clip &each : ZT_Clips(tl_))
            starts.push_back(each.start);
        EXPECT_EQ(starts, forecast);
        return result;
    }

    // And the clip must land where the drag showed it.
    int64_t drop()
    {
        const int dragged = clip(), target = track();
        const int64_t t = time();
        // HasClip() is asked first, since the index may be -1 or one past the last clip.
        const int64_t length =
            ZT_TimelineHasClip(tl_, dragged) ? ZT_ClipLength(&tl_->clips[dragged]) : 0;
        bool snapped = false;
        // Asked before the move, as the move changes the starts it is worked out from.
        const int64_t forecast = ZT_TimelineDropPoint(tl_, target, t, length, dragged, &snapped);
        // A refusal is accepted near the latest time or on a track of the wrong kind, but not when
        // there is plenty of room. The test of length comes first and protects the reading of
        // clips[dragged] at the end.
        const bool must_work = length > 0 && ZT_TimelineDuration(tl_) < kMaxTimeMs / 4 &&
                               t < kMaxTimeMs / 4 &&
                               ZT_TrackFits(tl_, target, &tl_->sources[tl_->clips[dragged].source]);
        const int moved = ZT_TimelineMoveClipTo(tl_, dragged, target, t);
        if (moved < 0) {
            EXPECT_FALSE(must_work);
            return moved;
        }
        // The index returned is the clip's new one; dragged may now belong to another clip.
        const ZT_Clip &landed = tl_->clips[moved];
        EXPECT_EQ(std::tuple(landed.track, landed.start, ZT_ClipLength(&landed)),
                  std::tuple(target, forecast, length));
        return moved;
    }

    int64_t mark_range()
    {
        ZT_TimelineSetRange(tl_, time(), time());
        return 0;
    }

    int64_t change_effects()
    {
        if (tl_->nclips == 0)
            return -1;
        ZT_Clip *changed = &tl_->clips[below(tl_->nclips)];
        // Gives an index from -1 to 1, so removal is often tried on an effect that does not exist.
        if (below(3) == 0)
            return ZT_ClipRemoveEffect(changed, below(3) - 1);
        ZT_Effect *effect = ZT_ClipAddEffect(changed, "fade");
        // Sevenths do not end in decimals, so saving has to write them in a way that reads back to
        // the same description.
        return effect ? ZT_EffectSetParam(effect, "in", below(1000) / 7.0) : -1;
    }

    // The limit must be above 0, or the remainder is undefined. Callers whose table can be empty
    // check that or add 2 first.
    int below(int limit) { return static_cast<int>(random_() % limit); }

    // Mostly near the edge of a clip, where the rules are; now and then absurd.
    int64_t time()
    {
        if (below(40) == 0) {
            const int64_t extremes[] = {INT64_MIN, INT64_MAX, kMaxTimeMs, kMaxTimeMs - below(200)};
            return extremes[below(std::size(extremes))];
        }
        if (tl_->nclips == 0 || below(4) == 0)
            return below(100) - 5;
        const ZT_Clip &near = tl_->clips[below(tl_->nclips)];
        // At most 10 to either side of a start or an end, so edits often touch, overlap by little
        // or leave a tiny gap.
        return (below(2) ? near.start : ZT_ClipEnd(&near)) + below(21) - 10;
    }

    int64_t end_after(int64_t t)
    {
        // Beyond kMaxTimeMs nothing is added, because INT64_MAX plus a length would overflow. An
        // added 0 asks for an empty clip.
        return below(20) == 0 || t > kMaxTimeMs ? time() : t + below(30);
    }

private:
    // These include an index just outside the table at either end.
    int source() { return below(tl_->nsources + 2) - 1; }
    // Gives -1 to 2 at most, however many tracks there are, so that clips crowd together instead
    // of spreading out.
    int track() { return below(std::min(tl_->ntracks, 2) + 2) - 1; }
    int clip() { return below(tl_->nclips + 2) - 1; }

    ZT_Timeline *tl_;
    std::mt19937 random_;
};

// Kept apart from describe(), whose text has no ids. A saved project is compared by that text
// alone.
std::vector<ZT_ClipId> ids_of(const ZT_Timeline &tl)
{
    std::vector<ZT_ClipId> ids;
    for (const ZT_Clip &clip : ZT_Clips(&tl))
        ids.push_back(clip.id);
    return ids;
}

struct Operation {
    const char *name;
    int weight;
    int64_t (RandomEditor::*apply)();
};

// The weights add up to 100, so each is a percentage. Removing is rare, or the edits would stay
// too small to be interesting.
constexpr Operation kOperations[] = {
    {"add clip", 8, &RandomEditor::add_clip},
    {"append", 14, &RandomEditor::append},
    {"add track", 1, &RandomEditor::add_track},
    {"remove track", 1, &RandomEditor::remove_track},
    {"split", 10, &RandomEditor::split},
    {"move", 10, &RandomEditor::move},
    {"trim", 12, &RandomEditor::trim},
    {"crossfade", 24, &RandomEditor::crossfade},
    {"remove", 4, &RandomEditor::remove},
    {"drop", 12, &RandomEditor::drop},
    {"mark range", 2, &RandomEditor::mark_range},
    {"change effects", 2, &RandomEditor::change_effects},
};

TEST(RandomEdits, KeepTheInvariantsAndSurviveSaving)
{
    // Holds a pointer to each operation as many times as its weight, so one even draw picks by
    // weight.
    std::vector<const Operation *> lottery;
    for (const Operation &operation : kOperations)
        lottery.insert(lottery.end(), operation.weight, &operation);
    const Edit other = make_edit();

    for (int seed = 1; seed <= kSequences; seed++) {
        const Edit tl = make_edit();
        // One source with picture and sound that ends at 300, and one with sound only, so that
        // trims meet an end and clips meet tracks of the wrong kind.
        ZT_TimelineAddSource(tl.get(), "/films/take 10:15.mp4", 300, true, true);
        ZT_TimelineAddSource(tl.get(), "/music/b.wav", 0, false, true);
        RandomEditor editor(tl.get(), seed);
        std::string before = describe(*tl);
        std::vector<ZT_ClipId> ids;
        for (int step = 0; step < kSteps; step++) {
            const Operation &operation = *lottery[editor.below(lottery.size())];
            // The layout is put in words before the operation runs, so a failure shows the edit it
            // was applied to.
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step << ": "
                                            << operation.name << " on " << layout(*tl));
            const bool refused = (editor.*operation.apply)() < 0;
            // The checks inside an operation cannot end the test themselves, since operations
            // return a value.
            ASSERT_FALSE(HasFailure());
            const std::string after = describe(*tl);
            if (refused) {
                // A refused edit must leave no trace, not even a new id.
                ASSERT_EQ(after, before);
                ASSERT_EQ(ids_of(*tl), ids);
                continue;
            }
            ASSERT_EQ(broken_invariant(*tl), "");
            ASSERT_EQ(ZT_ProjectParse(other.get(), project_text(*tl, "/films"), "/films"),
                      ZT_ProjectError::Ok);
            ASSERT_EQ(describe(*other), after);
            // Cuts a random window out of the edit into the spare one, which the next parse fills
            // again. Its times come from the same generator, so taking this out would change all
            // the later steps.
            ZT_TimelineWindow(other.get(), tl.get(), editor.time(), editor.end_after(0));
            ASSERT_EQ(broken_invariant(*other), "");
            before = after;
            ids = ids_of(*tl);
        }
    }
}

} // namespace
