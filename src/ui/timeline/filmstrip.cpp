/*
 * Paints the edit as a strip of film: a dark band with sprocket holes, a row of equal cells, and a
 * mark where each visible video clip begins. draw_content() cuts the strip to the edit's length
 * and paints these layers from back to front. For each cell, draw_cells() looks up the clip and
 * source time at its sample and hands them to draw_picture(), which picks a plain colour, the
 * hook's thumbnail or a made-up landscape. File names are gathered on the way when thumbnails are
 * off, and drawn last.
 */
#include "ui/timeline/filmstrip.h"

#include "engine/thumbs.h"
#include "model/path.h"
#include "ui/common/text.h"

#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kMinCellWidth = 8;
constexpr int kMinPictureHeight = 4;
constexpr int kMaxCells = 160;
static_assert(kMaxCells <= kDefaultThumbSlots, "one drawing's thumbnails must fit in the store");
constexpr size_t kMaxNames = 32;
constexpr int kNameIndent = 2;

// Above and below the pictures, with the sprocket holes in it.
constexpr int kRimRows = 7;
constexpr int kHolePitch = 12;
// Relative to the top left of one pitch of the upper rim: the hole is 5 by 3, with two free rows
// above and below it in the 7 of the rim.
constexpr Box kFirstHole = {3, 2, 7, 4};

constexpr Rgb kStripColor = 0x202020;
constexpr Rgb kHoleColor = 0xd3d1c7;
constexpr Rgb kNoPictureColor = 0x5f5e5a;
constexpr Rgb kNameColor = 0xffffff;
constexpr Rgb kClipStartColor = 0xef9f27;

constexpr Rgb kSunColor = 0xfac775;
constexpr Rgb sky[] = {0x378add, 0x534ab7, 0x1d9e75, 0xd85a30, 0xd4537e, 0x888780};
constexpr Rgb ground[] = {0x639922, 0x5f5e5a, 0x085041, 0x712b13, 0x72243e, 0x444441};
constexpr int kHorizonFrames = 64; // to rise and fall once
constexpr Box kSun = {2, 3, 6, 6};
constexpr int kSunMargin = 8;
constexpr int64_t kSunUsPerPixel = 200'000;

struct FileName {
    int source;
    int64_t x;
};

// The holes keep their place on the edit, so they scroll with it.
void draw_holes(Canvas *canvas, const Box &strip, const ZT_View *view)
{
    const Box upper = strip.rows(strip.y0 + kFirstHole.y0, strip.y0 + kFirstHole.y1);
    // Mirrored from the bottom edge: in a strip with rows 0 to 49 the lower holes take rows 45 to
    // 47.
    const Box lower = strip.rows(strip.y1 - kFirstHole.y1, strip.y1 - kFirstHole.y0);
    Track_SetRGB(canvas, kHoleColor);
    // Starts at or left of the strip's edge, so that a hole cut by it still shows. With the view
    // 30 pixels into the edit, the first pitch begins at -6 and its hole covers -3 to 1, of which
    // 0 and 1 are drawn.
    for (int64_t x = strip.x0 - ZT_ViewStartPx(view) % kHolePitch; x <= strip.x1; x += kHolePitch) {
        for (const Box &rows : {upper, lower})
            Track_FillClipped(canvas, strip, rows.columns(x + kFirstHole.x0, x + kFirstHole.x1));
    }
}

// It changes with the source's time, so that one cell can be told from the next.
void draw_landscape(const ThumbDrawRequest &request)
{
    Canvas *canvas = request.canvas;
    const Box &box = request.picture;
    const int64_t height = box.height();
    const int64_t phase = request.source_us / kDefaultFrameUs % kHorizonFrames;
    // Goes from 0 up to 31 and back to 0 over the 64 frames, standing at 31 for two of them.
    const int64_t swing = std::min(phase, kHorizonFrames - 1 - phase);
    // In a picture 48 high the horizon moves between rows 18 and 30, counted from its top.
    const int64_t horizon =
        box.y0 + height / 2 - height / 8 + height / 4 * swing / (kHorizonFrames / 2 - 1);
    const int64_t sun_path = box.width() - kSunMargin;
    // The sun moves one pixel per 0.2 seconds of source time and starts over before it leaves the
    // picture. A picture no wider than the margin has no path, and the remainder must not be
    // taken.
    const int64_t sun_x =
        box.x0 + (sun_path > 0 ? request.source_us / kSunUsPerPixel % sun_path : 0);

    Track_SetRGB(canvas, sky[request.source % std::ssize(sky)]);
    Track_FillClipped(canvas, request.clip, box.rows(box.y0, horizon - 1));
    Track_SetRGB(canvas, ground[request.source % std::ssize(ground)]);
    Track_FillClipped(canvas, request.clip, box.rows(horizon, box.y1));
    Track_SetRGB(canvas, kSunColor);
    Track_FillClipped(canvas, request.clip,
                      {sun_x + kSun.x0, box.y0 + kSun.y0, sun_x + kSun.x1, box.y0 + kSun.y1});
}

// A name runs on over the following cells, but stops short of the next name.
void draw_names(Canvas *canvas, const Box &pictures, const ZT_Timeline *tl,
                std::span<const FileName> names)
{
    if (pictures.height() < canvas->font.height())
        return;
    Track_SetRGB(canvas, kNameColor);
    for (size_t i = 0; i < names.size(); i++) {
        // `end` is exclusive. If the next picture starts at 200, its name stands at 202 and this
        // one must stop before 198. Where no room is left, Track_Text() draws nothing.
        const int64_t end =
            i + 1 < names.size() ? names[i + 1].x - 2 * kNameIndent : pictures.x1 + 1;
        Track_Text(canvas, names[i].x, Track_TextTop(canvas, pictures), end - names[i].x,
                   to_qt(ZT_PathFile(tl->sources[names[i].source].path.c_str())));
    }
}

void draw_clip_starts(Canvas *canvas, const Box &strip, const ZT_View *view, const ZT_Timeline *tl)
{
    Track_SetRGB(canvas, kClipStartColor);
    for (int i = 0; i < tl->nclips; i++) {
        const ZT_Track &track = tl->tracks[tl->clips[i].track];
        // A clip at the very start of the edit has no cut before it to mark.
        if (tl->clips[i].start == 0 || track.kind != ZT_TrackKind::Video || track.hidden)
            continue;
        const int64_t x = strip.x0 + ZT_ViewTimeToX(view, ZT_TimelineClipStart(tl, i));
        // Two columns, one on each side of the cut.
        Track_FillClipped(canvas, strip, strip.columns(x - 1, x));
    }
}

} // namespace

FilmstripClass::FilmstripClass(QWidget *parent, int cell_width, int picture_height)
    : TrackClass(TrackKind::Filmstrip, parent),
      cell_width_(cell_width >= kMinCellWidth ? cell_width : kFilmCellWidth),
      picture_height_(picture_height >= kMinPictureHeight ? picture_height : kThumbHeight)
{}

void FilmstripClass::set_draw_hook(ThumbDrawHook hook)
{
    // An empty hook is allowed, and brings the landscape back.
    draw_hook_ = std::move(hook);
    update();
}

void FilmstripClass::set_show_thumbs(bool show)
{
    show_thumbs_ = show;
    update();
}

QSize FilmstripClass::sizeHint() const
{
    return {kNominalWidth, picture_height_ + 2 * kRimRows};
}

QSize FilmstripClass::minimumSizeHint() const
{
    return {kMinimumWidth, sizeHint().height()};
}

void FilmstripClass::draw_content(Canvas *canvas, const Box &content)
{
    const ZT_View *view = &timebase()->view;
    // `end_x` is the first column after the edit, counted from the content's left edge. For an
    // empty edit, or a view scrolled past its end, the strip comes out empty.
    const int64_t end_x = ZT_ViewTimeToX(view, ZT_TimelineDuration(timeline()) * kUsPerMs);
    const Box strip = content.columns(content.x0, content.x0 + end_x - 1).cut_to(content);
    if (strip.empty())
        return;
    Track_SetRGB(canvas, kStripColor);
    Track_Fill(canvas, strip);
    draw_holes(canvas, strip, view);
    draw_cells(canvas, strip);
    draw_clip_starts(canvas, strip, view, timeline());
}

void FilmstripClass::draw_cells(Canvas *canvas, const Box &strip) const
{
    const Box pictures = strip.rows(strip.y0 + kRimRows, strip.y0 + kRimRows + picture_height_ - 1);
    std::array<ZT_ViewCell, kMaxCells> cells;
    const int count = ZT_ViewCells(&timebase()->view, cell_width_, cells);
    std::vector<FileName> names;
    int previous = -1;
    for (const ZT_ViewCell &cell : std::span(cells).first(count)) {
        int64_t source_us = 0;
        const int clip = ZT_TimelineLocate(timeline(), cell.sample, &source_us);
        if (clip < 0) {
            // Forgets the clip, so that one found after a gap is named again.
            previous = -1;
            continue;
        }
        const int source = timeline()->clips[clip].source;
        const int64_t left = strip.x0 + cell.x;
        // One column stays free on each side, so neighbouring pictures are two apart. `picture`
        // keeps its full width even when partly out of view, because draw_thumb() compares its
        // size with the store's; `shown` is the part to paint.
        const Box picture = pictures.columns(left + 1, left + cell_width_ - 2);
        const Box shown = picture.cut_to(pictures);
        // `previous` is left as it was, so a clip whose first cell is out of view gets its name on
        // the first cell that shows.
        if (shown.empty())
            continue;
        draw_picture({source, source_us, canvas, picture, shown});
        if (!show_thumbs_ && clip != previous && names.size() < kMaxNames)
            names.push_back({source, shown.x0 + kNameIndent});
        previous = clip;
    }
    // This waits until the cells are done, because a name runs over later cells, whose pictures
    // would cover it.
    draw_names(canvas, pictures, timeline(), names);
}

void FilmstripClass::draw_picture(const ThumbDrawRequest &request) const
{
    if (!show_thumbs_) {
        draw_source_color(request);
    } else if (!draw_hook_) {
        // Without a hook there is no store to ask, and the picture is computed from the source's
        // number and time alone.
        draw_landscape(request);
    } else if (!draw_hook_(request)) {
        // The hook returned false and left the cell undrawn, so grey fills it until a later
        // drawing succeeds.
        Track_SetRGB(request.canvas, kNoPictureColor);
        Track_Fill(request.canvas, request.clip);
    }
}

void draw_source_color(const ThumbDrawRequest &request)
{
    // The second lightest of the source's four colours. It fills the visible part only, and
    // draw_thumb() uses it too when the store has no picture to give.
    Track_SetRGB(request.canvas, Track_SourceRamp(request.source)[1]);
    Track_Fill(request.canvas, request.clip);
}
