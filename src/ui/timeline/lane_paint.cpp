/*
 * Paints the lanes from back to front: draw_lanes lays out the rows, draw_lane fills one with
 * bodies, then crossfades, then names, and the outline of a moved clip and the hint come last.
 * Positions come from lane_layout, given the current drag, so a trim or move shows before the edit
 * has changed. Boxes include their last row and column and may reach far outside the view; they
 * are cut to the content for painting, so that frames and diagonals keep their true places.
 */
#include "ui/timeline/lane_paint.h"

#include "model/path.h"
#include "ui/common/text.h"
#include "ui/timeline/lane_layout.h"

#include <algorithm>
#include <numeric>

namespace {

struct ClipColors {
    Rgb fill, edge, text;
};

constexpr ClipColors kSwitchedOffColors = {0xb4b2a9, 0x5f5e5a, 0x2c2c2a};
constexpr Rgb kSoundFill = 0xf5c4b3;
constexpr Rgb kSoundEdge = 0x993c1d;
constexpr Rgb kSelectionColor = 0xffffff;
constexpr Rgb kOutlineColor = 0xffffff;
constexpr Rgb kRefusedOutlineColor = 0x888780;
constexpr Rgb kPushColor = 0xef9f27;

constexpr int kSelectionSide = 3;
constexpr int kSelectionRim = 2;
constexpr int kOutlineWidth = 2;
constexpr int kPushOverhang = 2;
constexpr int kWaveMargin = 2;

constexpr int kNameCellGap = 2; // between it and the content
constexpr int kTrackNameMargin = 3;
constexpr int kClipNameIndent = 4;
constexpr int kClipNameMargin = 2;
// With less room beside its crossfades a clip's name runs over them, and with less in all it has
// none.
constexpr int kMinClearNameRoom = 24;
constexpr int kMinNameRoom = 12;
// A name can't be read on a waveform, so there the waveform is faded by this much.
constexpr int kNameVeilAlpha = 170;

// A row as it lies on the canvas.
struct Lane : LaneScene {
    LaneRow row;
    Box box;

    const ZT_Track &track() const { return tl->tracks[row.track]; }
    const ZT_Source &source_of(int clip) const { return tl->sources[tl->clips[clip].source]; }
    bool switched_off() const
    {
        // The sound row of a video track goes by muted, so it can be grey below a picture row in
        // full colour.
        return row.type == RowType::Picture ? track().hidden : track().muted;
    }
};

Box row_box(const Box &content, const LaneRow &row)
{
    return content.rows(content.y0 + row.y, content.y0 + row.y + row.height - 1);
}

Box span_box(const Box &row, ClipSpan span)
{
    return row.columns(row.x0 + span.x0, row.x0 + span.x1);
}

// The whole clip, also what is out of view.
Box clip_box(const Lane &lane, int clip)
{
    return span_box(lane.box, clip_span(lane.view, lane.tl, clip, lane.drag));
}

// The clip less the crossfade at its start.
Box body_box(const Lane &lane, int clip)
{
    Box box = clip_box(lane, clip);
    // The last column of the previous clip belongs to both boxes: if that clip ends at 120 and
    // this one spans 100 to 200, the crossfade is 100 to 120 and the body 120 to 200, and their
    // frames share a line. A clip that ends before the previous one has an empty body.
    if (fades_over(lane.tl, clip, lane.drag))
        box.x0 = std::max(box.x0, clip_box(lane, clip - 1).x1);
    return box;
}

bool shows_clip(const Lane &lane, int clip)
{
    // A moved clip is left out here, since draw_drop_outline shows it instead.
    if (lane.tl->clips[clip].track != lane.row.track || clip == lane.drag.moved_clip())
        return false;
    return lane.row.type != RowType::Sound || lane.source_of(clip).has_audio;
}

ClipColors colors_of(const Lane &lane, int clip)
{
    const Ramp &ramp = Track_SourceRamp(lane.tl->clips[clip].source);
    if (lane.switched_off())
        return kSwitchedOffColors;
    if (lane.row.type == RowType::Sound)
        return {kSoundFill, kSoundEdge, ramp[3]};
    return {ramp[0], ramp[2], ramp[3]};
}

Rgb midway(Rgb from, Rgb to)
{
    // Taken channel by channel, since the midpoint of the packed numbers would carry bits of one
    // channel into the next.
    return qRgb(std::midpoint(qRed(from), qRed(to)), std::midpoint(qGreen(from), qGreen(to)),
                std::midpoint(qBlue(from), qBlue(to)));
}

void draw_track_name(const Lane &lane)
{
    Canvas *canvas = lane.canvas;
    const Box cell = lane.box.columns(canvas->bounds.x0, lane.box.x0 - 1 - kNameCellGap);
    const bool selected = lane.row.track == lane.selected_track;
    Track_SetPen(canvas, selected ? Pen::Fill : Pen::Background);
    Track_Fill(canvas, cell);

    const QString name = track_name(lane.tl, lane.row.track);
    const int64_t x = cell.x0 + kTrackNameMargin;
    const int64_t room = cell.width() - 2 * kTrackNameMargin;
    // A selected track has the same text colour whether or not it is switched off; the line
    // through the name still tells.
    Track_SetPen(canvas, selected ? Pen::FillText : lane.switched_off() ? Pen::Shadow : Pen::Text);
    Track_Text(canvas, x, Track_TextTop(canvas, cell), room, name);
    if (lane.switched_off()) {
        const int64_t y = cell.y0 + cell.height() / 2;
        const int64_t length = std::min<int64_t>(canvas->font.horizontalAdvance(name), room);
        Track_Fill(canvas, {x, y, x + length, y});
    }
}

void draw_sound(const Lane &lane, int clip, const Box &body, Rgb color)
{
    const ZT_Clip &c = lane.tl->clips[clip];
    const bool trimmed = lane.drag.trimming() && lane.drag.clip == clip;
    // base_x is the left end of the whole clip, not of the visible body, and source_us is the time
    // there. So neither scrolling nor a crossfade shifts the waveform, and during a trim, trim_in
    // goes with a base_x that clip_span has moved to match.
    const WaveDrawRequest request = {
        .source = c.source,
        .source_us = (trimmed ? lane.drag.trim_in : c.in) * kUsPerMs,
        .us_per_pixel = lane.view->zoom,
        .base_x = clip_box(lane, clip).x0,
        .centre_y = body.y0 + lane.row.height / 2,
        .half_height = lane.row.height / 2 - kWaveMargin,
        .volume = c.volume,
        .color = color,
        .canvas = lane.canvas,
        .box = body.shrunk(1).cut_to(lane.content),
    };
    // Without a waveform, or in a row too low for one, a flat line at centre height takes its
    // place.
    if (lane.wave_hook && !request.box.empty() && request.half_height > 0 &&
        lane.wave_hook(request))
        return;
    Track_SetRGB(lane.canvas, color);
    Track_FillClipped(lane.canvas, lane.content,
                      body.shrunk(kWaveMargin).rows(request.centre_y, request.centre_y));
}

void draw_body(const Lane &lane, int clip)
{
    Canvas *canvas = lane.canvas;
    const Box body = body_box(lane, clip);
    if (!body.cut_to(lane.content).empty()) {
        const ClipColors colors = colors_of(lane, clip);
        Track_SetRGB(canvas, colors.edge);
        Track_Frame(canvas, lane.content, body, 1, 1);
        Track_SetRGB(canvas, colors.fill);
        Track_FillClipped(canvas, lane.content, body.shrunk(1));
        if (lane.row.type != RowType::Picture && lane.source_of(clip).has_audio)
            draw_sound(lane, clip, body, colors.edge);
    }
    // Outside the test above, because the body can be empty or out of view while the crossfade
    // part of the clip is still seen.
    if (clip == lane.selected_clip) {
        const Box whole = clip_box(lane, clip);
        Track_SetRGB(canvas, kSelectionColor);
        Track_Frame(canvas, whole.cut_to(lane.content), whole, kSelectionSide, kSelectionRim);
    }
}

// The clip takes the part above the diagonal; below it the previous clip's body stays.
void draw_crossfade(const Lane &lane, int clip)
{
    if (!fades_over(lane.tl, clip, lane.drag))
        return;
    Canvas *canvas = lane.canvas;
    const Box whole = clip_box(lane, clip);
    const Box zone = whole.columns(whole.x0, std::min(whole.x1, clip_box(lane, clip - 1).x1));
    const Box shown = zone.cut_to(lane.content);
    if (zone.x0 >= zone.x1 || shown.empty())
        return;

    const ClipColors colors = colors_of(lane, clip);
    Track_SetRGB(canvas, colors.fill);
    // For a zone of columns 100 to 120 and rows 0 to 10, row 5 meets the diagonal at 110 and fills
    // 111 to 119. A zone one row high skips the loop, and with it a division by zero.
    for (int64_t y = zone.y0 + 1; y < zone.y1; y++) {
        const int64_t x = zone.x0 + (y - zone.y0) * (zone.x1 - zone.x0) / (zone.y1 - zone.y0);
        Track_FillClipped(canvas, shown, {x + 1, y, zone.x1 - 1, y});
    }
    Track_SetRGB(canvas, midway(colors_of(lane, clip - 1).edge, colors.edge));
    Track_Diagonal(canvas, shown, zone);
    Track_Frame(canvas, shown, zone, 1, 0);
    // The fill has covered the selection frame that draw_body put here, so it is drawn again,
    // without a side at the right, which lies inside the clip.
    if (clip == lane.selected_clip) {
        Track_SetRGB(canvas, kSelectionColor);
        Track_Frame(canvas, shown, zone, 0, kSelectionRim);
        Track_FillClipped(canvas, shown, zone.columns(zone.x0, zone.x0 + kSelectionSide - 1));
    }
}

void draw_clip_name(const Lane &lane, int clip)
{
    Box room = body_box(lane, clip);
    if (fades_over(lane.tl, clip + 1, lane.drag))
        room.x1 = std::min(room.x1, clip_box(lane, clip + 1).x0);
    if (room.x1 - room.x0 < kMinClearNameRoom)
        room = clip_box(lane, clip);
    // Cut after the width test, so a clip that starts left of the view has its name at the view's
    // edge instead of out of sight.
    room = room.cut_to(lane.box);

    const int64_t x = room.x0 + kClipNameIndent;
    if (room.x1 - x < kMinNameRoom)
        return;
    Canvas *canvas = lane.canvas;
    const ClipColors colors = colors_of(lane, clip);
    const QString name = to_qt(ZT_PathFile(lane.source_of(clip).path.c_str()));
    const int64_t y = Track_TextTop(canvas, room);
    const int64_t width = room.x1 - x - kClipNameMargin;
    // Of the rows with clip names this is the kind with a waveform. The veil is no wider than the
    // name, so the rest of the waveform keeps its strength.
    if (lane.row.type == RowType::Audio) {
        const int64_t length = std::min<int64_t>(canvas->font.horizontalAdvance(name), width);
        Track_SetRGB(canvas, colors.fill);
        canvas->color.setAlpha(kNameVeilAlpha);
        Track_Fill(canvas, {x, y, x + length - 1, y + canvas->font.height() - 1});
    }
    Track_SetRGB(canvas, colors.text);
    Track_Text(canvas, x, y, width, name);
}

void draw_lane(const Lane &lane)
{
    const auto for_each_clip = [&](auto draw) {
        for (int clip = 0; clip < lane.tl->nclips; clip++) {
            if (shows_clip(lane, clip))
                draw(lane, clip);
        }
    };
    // Names wait for the crossfades of the whole row, because a name with little room runs over
    // them and the next clip's fill would hide it.
    for_each_clip(draw_body);
    for_each_clip(draw_crossfade);
    if (lane.row.type != RowType::Sound) {
        for_each_clip(draw_clip_name);
        draw_track_name(lane);
    }
}

// The track's first row, or the one that a new track gets below the others.
LaneRow drop_row(const LaneScene &scene, const LaneRows &rows)
{
    const auto all = rows.all();
    // kNewTrack matches no row, so a new track gets the row made up below.
    const auto row = std::ranges::find(all, scene.drag.drop.track, &LaneRow::track);
    if (row != all.end())
        return *row;
    return {kNewTrack, RowType::Picture, rows.total_height + kLanesTopMargin,
            scene.canvas->font.height() + kPictureRowPadding};
}

void draw_drop_outline(const LaneScene &scene, const LaneRows &rows)
{
    const ClipDrop &drop = scene.drag.drop;
    const int64_t length = ZT_ClipLength(&scene.tl->clips[scene.drag.clip]);
    // Goes by drop.start and not by the snapped move_start, so the outline lies where the clip
    // would land once the rules for dropping apply.
    const Box box = span_box(row_box(scene.content, drop_row(scene, rows)),
                             time_span(scene.view, drop.start, length));
    Track_SetRGB(scene.canvas, drop.fits ? kOutlineColor : kRefusedOutlineColor);
    Track_Frame(scene.canvas, scene.content, box, kOutlineWidth, kOutlineWidth);
    if (drop.push) {
        Track_SetRGB(scene.canvas, kPushColor);
        Track_FillClipped(scene.canvas, scene.content,
                          {box.x0 - 1, box.y0 - kPushOverhang, box.x0 + 1, box.y1 + kPushOverhang});
    }
}

void draw_hint(const LaneScene &scene, const LaneRows &rows)
{
    const Box room = scene.content.rows(scene.content.y0 + rows.total_height, scene.content.y1 - 1);
    if (room.height() <= scene.canvas->font.height())
        return;
    Track_SetPen(scene.canvas, Pen::Shadow);
    Track_CentredText(scene.canvas, room, scene.hint);
}

} // namespace

void draw_lanes(const LaneScene &scene)
{
    const LaneRows rows = make_rows(scene.tl, scene.canvas->font.height());
    for (const LaneRow &row : rows.all()) {
        const Box box = row_box(scene.content, row);
        // Rows are listed from top to bottom, so the rest are out of view too.
        if (box.y0 > scene.content.y1)
            break;
        draw_lane({scene, row, box});
    }
    if (scene.drag.state == DragState::Moving)
        draw_drop_outline(scene, rows);
    draw_hint(scene, rows);
}
