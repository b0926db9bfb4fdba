// The text fields, choosers and read-only lines that all windows use. They report only what the
// user does, never what a refresh sets.
#pragma once

#include "app/messages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

// Room for any time or number.
constexpr int kFieldLength = 31;

// A field that is applied once, by Return or Tab, after the user has changed it. Leaving it in any
// other way drops what was typed.
class Field : public QLineEdit {
public:
    using Apply = std::function<void(const std::string &text)>;

    // `apply` is followed by a refresh of the windows.
    Field(Msg hint, int max_length, Apply apply);

    // Shows a value, but leaves alone what the user is typing over an unchanged one.
    void show_value(std::string_view value, bool enabled = true);
    // Forgets what is being typed, for when the field comes to stand for something else.
    void drop_typing();
    // Makes the two count as one field: either applies what was typed in both, and going from one
    // to the other drops nothing.
    void pair_with(Field *other);
    // For text that can't be applied yet: it stays as typing, also when the user leaves the field.
    void hold_typing();

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void apply();
    void leave();

    Apply apply_;
    QString value_;
    Field *partner_ = this; // itself when it has none
    bool held_ = false;
};

class Chooser : public QComboBox {
public:
    // `apply` gets a place in `labels`, and is followed by a refresh of the windows.
    Chooser(Msg hint, const QStringList &labels, std::function<void(int choice)> apply);

    // Shows a value that is not on offer as one more entry. Choosing that entry changes nothing.
    void show_extra(const QString &label);

private:
    int offered_;
};

// The place in a chooser's table of the row that has `value`, or -1.
template <typename Table, typename Value, typename Projection = std::identity>
int index_in(const Table &table, const Value &value, Projection projection = {})
{
    for (int i = 0; i < std::ssize(table); ++i) {
        if (value == std::invoke(projection, table[i]))
            return i;
    }
    return -1;
}

// One line of plain text that is shortened to its room and never widens its window.
class TextLine : public QLabel {
public:
    explicit TextLine(Msg hint);

    void show_text(std::string_view text);
    // Shows one of the program's own texts, and from now on claims the room for it.
    void show_whole(Msg text);
    // Frames it, to stand in a row with fields.
    void put_in_box();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
