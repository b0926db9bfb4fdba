// The part of the clip window that shows a clip's effects, one at a time.
#pragma once

#include <QGroupBox>

#include <array>
#include <string>

class Field;
class QPushButton;
class TextLine;

// Fades are left out: they have fields of their own.
class EffectBrowser : public QGroupBox {
public:
    EffectBrowser();

    // -1 for none.
    void show_clip(int clip);

private:
    struct ParamRow {
        TextLine *label;
        Field *field;
    };

    int shown_effect() const;
    void show_params();
    void drop_typing();
    void step(int by);
    void remove_effect();
    void set_param(size_t row, const std::string &text);

    int clip_ = -1;
    int position_ = 0; // among the effects that are not left out
    TextLine *title_;
    QPushButton *previous_, *next_, *remove_;
    std::array<ParamRow, 4> rows_;
};
