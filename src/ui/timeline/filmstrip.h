// The result of the edit as a strip of pictures, one for each cell of the view.
#pragma once

#include "engine/cache.h"
#include "ui/timeline/track.h"

#include <functional>

// A cell is a picture and one column on either side of it.
constexpr int kFilmCellWidth = kThumbWidth + 2;

struct ThumbDrawRequest {
    int source = 0;
    int64_t source_us = 0;
    Canvas *canvas = nullptr;
    Box picture;
    Box clip; // the part of the picture that may be painted
};

// Returns false when it has no picture, or none yet.
using ThumbDrawHook = std::function<bool(const ThumbDrawRequest &)>;

// What a cell shows of a source that gets no pictures.
void draw_source_color(const ThumbDrawRequest &request);

class FilmstripClass : public TrackClass {
public:
    // A size too small to draw in is replaced by the default.
    explicit FilmstripClass(QWidget *parent = nullptr, int cell_width = kFilmCellWidth,
                            int picture_height = kThumbHeight);

    // Without a hook, a drawn landscape stands in for each picture.
    void set_draw_hook(ThumbDrawHook hook);
    // Without pictures, the cells show their source's colour and file name.
    void set_show_thumbs(bool show);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void draw_content(Canvas *canvas, const Box &content) override;

private:
    void draw_cells(Canvas *canvas, const Box &strip) const;
    void draw_picture(const ThumbDrawRequest &request) const;

    int cell_width_;
    int picture_height_;
    bool show_thumbs_ = true;
    ThumbDrawHook draw_hook_;
};
