// The text fields, choosers and read-only lines that all windows use. They report only what the
// user does, never what a refresh sets.
#pragma once

#include "app/messages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <string_view>

// A field that is applied once, by Return or Tab, after the user has changed it. Leaving it in any
// other way drops what was typed.
class Field : public QLineEdit {
public:
    using Apply = std::function<void(const std::string &text)>;

    // `apply` is expected to end in a refresh.
    Field(Msg hint, int max_length, Apply apply);

    // Shows a value, but leaves alone what the user is typing over an unchanged one.
    void show_value(std::string_view value, bool enabled = true);
    // Forgets what is being typed, for when the field comes to stand for something else.
    void drop_typing();

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void apply();

    Apply apply_;
    QString value_;
};

class Chooser : public QComboBox {
public:
    Chooser(Msg hint, const QStringList &labels, std::function<void(int choice)> apply);

    void show_choice(int choice, bool enabled = true);
};

// One line of plain text that is shortened to its room and never widens its window.
class TextLine : public QLabel {
public:
    TextLine();
    explicit TextLine(Msg hint);

    void show_text(std::string_view text) { setText(QString::fromUtf8(text.data(), text.size())); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
