/*
 * Shows the settings of the whole project, its frame and its export file, and passes changes on to
 * the app. Most choosers are built from a constant table: the table gives the entries, the chosen
 * index picks the row to store, and a refresh looks up the stored value to find the index again.
 * The order within a table may therefore change freely, except for the lists that follow an
 * enumeration. A stored value that is in no table gets an extra entry, so the window still shows
 * what the project holds.
 */
#include "ui/sidewindows/projectwindow.h"

#include "app/app.h"
#include "app/edit.h"
#include "engine/job.h"
#include "ui/common/fields.h"
#include "ui/common/numbers.h"
#include "ui/common/text.h"
#include "ui/sidewindows/side_window.h"

#include <QBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int kSizeLength = 5;
constexpr int kColourLength = 7; // "#RRGGBB"
constexpr int kDecimals = 3;
constexpr double kHzPerKhz = 1000;

// A frame rate as a fraction, so that rates such as 24000/1001 stay exact.
struct Rate {
    int num, den; // 0 = as the first clip

    bool automatic() const { return num < 1 || den < 1; }
    bool operator==(const Rate &other) const
    {
        // Automatic rates all count as equal, whatever their numbers: 0/0 and 0/1 both find the
        // first row of Rates.
        if (automatic() || other.automatic())
            return automatic() == other.automatic();
        // Compares by cross-multiplying, which needs no rounding: 50/2 equals 25/1 because 50 * 1
        // = 25 * 2. The products are made in 64 bits, as two large ints could overflow an int.
        return int64_t{num} * other.den == int64_t{other.num} * den;
    }
};

// The name is what the settings store and are compared with; the label is only for display.
struct Named {
    const char *name;
    Msg label;
};

// The chooser's index is an index into this table. The first row, 0/0, is the automatic rate.
constexpr Rate Rates[] = {{0, 0},  {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                          {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
constexpr Named Types[] = {
    {"mp4", Msg::TypeMp4}, {"mov", Msg::TypeMov}, {"mkv", Msg::TypeMkv}, {"avi", Msg::TypeAvi}};
constexpr Named VCodecs[] = {
    {"mpeg4", Msg::EncoderMpeg4}, {"libx264", Msg::EncoderH264}, {"mjpeg", Msg::EncoderMjpeg}};
constexpr Named ACodecs[] = {{"aac", Msg::EncoderAac},
                             {"libmp3lame", Msg::EncoderMp3},
                             {"mp2", Msg::EncoderMp2},
                             {"flac", Msg::EncoderFlac},
                             {"pcm_s16le", Msg::EncoderPcm}};
constexpr int Bitrates[] = {96, 128, 160, 192, 256, 320};
constexpr int Arates[] = {44100, 48000};
// These two list the values of their enumerations from 1 on.
constexpr Msg Fits[] = {Msg::FitInside, Msg::FitFill, Msg::FitStretch};
constexpr Msg Qualities[] = {Msg::QualityLow, Msg::QualityMedium, Msg::QualityHigh,
                             Msg::QualityBest};

QString rate_text(Rate rate)
{
    // Must come before the division, since an automatic rate may have a denominator of 0.
    // 24000/1001 is shown as 23.976.
    if (rate.automatic())
        return ui_text(Msg::RateAsFirstClip);
    return ui_text(Msg::Fps, format_decimal(static_cast<double>(rate.num) / rate.den, kDecimals));
}

QString type_text(const Named &type)
{
    return ui_text(type.label);
}

QString encoder_text(const Named &encoder)
{
    // An encoder that is not available stays in the list with a different text. Leaving it out
    // would shift the indexes against the table.
    return ZT_HaveEncoder(encoder.name) ? ui_text(encoder.label)
                                        : ui_text(Msg::EncoderMissing, ZT_Str(encoder.label));
}

QString bitrate_text(int kbps)
{
    return ui_text(Msg::Kbps, kbps);
}

QString arate_text(int hz)
{
    // The constant is a double, so 44100 gives 44.1 and not 44.
    return ui_text(Msg::Khz, format_decimal(hz / kHzPerKhz, kDecimals));
}

// Makes one text for each row in the table's order, which is what lets a chooser's index serve as
// the table's index.
QStringList labels(const auto &table, auto text_of)
{
    QStringList texts;
    for (const auto &row : table)
        texts << text_of(row);
    return texts;
}

// A chooser that changes one of the export settings.
Chooser *export_chooser(Msg hint, const QStringList &texts,
                        void (*change)(ZT_ExportSettings *settings, int choice))
{
    // The settings are copied when a choice is made, not when the chooser is built, so changes
    // made meanwhile to the others are kept. The callback alters one member of the copy, and the
    // whole is handed over. Being a plain function pointer, it can only be a lambda without
    // captures.
    return new Chooser(hint, texts, [change](int choice) {
        ZT_ExportSettings settings = App.timeline.export_settings;
        change(&settings, choice);
        App_SetExport(&settings);
    });
}

// A value from a project file or a script need not be in the chooser's table.
void show_choice(Chooser *chooser, int index, const QString &label_otherwise)
{
    // A negative index means that the value is not in the table; it is then shown by the text
    // given.
    if (index >= 0)
        chooser->setCurrentIndex(index);
    else
        chooser->show_extra(label_otherwise);
}

// An empty field counts as 0.
std::optional<int> field_number(const Field *field)
{
    const QString text = field->text().trimmed();
    // Starts as true because an empty field skips toInt(), which would otherwise set it. " 1920 "
    // gives 1920, while "-5" and "abc" give no value and a status message.
    bool ok = true;
    const int number = text.isEmpty() ? 0 : text.toInt(&ok);
    if (ok && number >= 0)
        return number;
    App_SetStatus(Msg::NotANumber, field->text().toStdString());
    return std::nullopt;
}

void set_colour(const std::string &text)
{
    const std::optional<uint32_t> rgb = parse_colour(text);
    // The value is read only if the text could be parsed. Text that cannot be read and a colour
    // that the app refuses give the same message.
    if (!rgb || App_SetPadColor(*rgb) != 0)
        App_SetStatus(Msg::NotAColour, text);
}

class ProjectWindow : public SettingsWindow {
public:
    ProjectWindow();
    void refresh() override;

private:
    Field *size_field(Msg hint);
    void set_size();
    void show_frame(const ZT_Timeline *tl);
    void show_export(const ZT_ExportSettings *settings);

    // size_field() is called while the object is still being built. That works because it only
    // stores an action; set_size() uses width_ and height_ later, when both exist.
    Field *width_ = size_field(Msg::HintWidth);
    Field *height_ = size_field(Msg::HintHeight);
    Chooser *rate_ = new Chooser(Msg::HintFrameRate, labels(Rates, rate_text),
                                 [](int i) { App_SetFrameRate(Rates[i].num, Rates[i].den); });
    // The list leaves out value 0, "as the project", which means nothing for the project itself.
    // Hence the + 1: choice 1, fill, is stored as value 2. show_frame() takes the 1 off again.
    Chooser *fit_ = new Chooser(Msg::HintProjectFit, labels(Fits, ui_text<>),
                                [](int i) { App_SetDefaultFit(static_cast<ZT_Fit>(i + 1)); });
    Field *colour_ = new Field(Msg::HintBarColour, kColourLength, set_colour);
    Chooser *type_ = export_chooser(Msg::HintFileType, labels(Types, type_text),
                                    [](auto *to, int i) { to->suffix = Types[i].name; });
    Chooser *vcodec_ = export_chooser(Msg::HintVideoEncoder, labels(VCodecs, encoder_text),
                                      [](auto *to, int i) { to->vcodec = VCodecs[i].name; });
    // Shifted by one like the fit: choice 0, low, is stored as value 1.
    Chooser *quality_ =
        export_chooser(Msg::HintQuality, labels(Qualities, ui_text<>),
                       [](auto *to, int i) { to->vquality = static_cast<ZT_VideoQuality>(i + 1); });
    Chooser *acodec_ = export_chooser(Msg::HintSoundEncoder, labels(ACodecs, encoder_text),
                                      [](auto *to, int i) { to->acodec = ACodecs[i].name; });
    Chooser *bitrate_ = export_chooser(Msg::HintBitRate, labels(Bitrates, bitrate_text),
                                       [](auto *to, int i) { to->akbps = Bitrates[i]; });
    Chooser *arate_ = export_chooser(Msg::HintSampleRate, labels(Arates, arate_text),
                                     [](auto *to, int i) { to->ahz = Arates[i]; });
};

ProjectWindow::ProjectWindow() : SettingsWindow(Msg::ProjectTitle, "ProjectWindow")
{
    width_->pair_with(height_);
    auto *note = new TextLine(Msg::LeaveSizeEmpty);
    note->show_whole(Msg::LeaveSizeEmpty);

    QGroupBox *frame = group(Msg::GroupFrame, {{Msg::Width, width_}, {Msg::Height, height_}});
    add_unlabelled_row(frame, note);
    add_row(frame, Msg::FrameRate, rate_);
    add_row(frame, Msg::Fit, fit_);
    add_row(frame, Msg::BarColour, colour_);

    QGroupBox *file = group(Msg::GroupExportFile, {{Msg::FileType, type_}});
    QGroupBox *picture =
        group(Msg::GroupPicture, {{Msg::Encoder, vcodec_}, {Msg::Quality, quality_}});
    QGroupBox *sound =
        group(Msg::GroupSound,
              {{Msg::Encoder, acodec_}, {Msg::BitRate, bitrate_}, {Msg::SampleRate, arate_}});

    auto *root = new QHBoxLayout(this);
    root->addLayout(column({frame, file}));
    root->addLayout(column({picture, sound}));
}

Field *ProjectWindow::size_field(Msg hint)
{
    // The typed text is ignored, because a size is only complete with both fields; set_size()
    // reads them itself.
    return new Field(hint, kSizeLength, [this](const std::string &) { set_size(); });
}

void ProjectWindow::set_size()
{
    // Both fields are read before either is judged, so the outcome does not depend on which one
    // was edited.
    const std::optional<int> width = field_number(width_);
    const std::optional<int> height = field_number(height_);
    if (!width || !height)
        return;
    // 1280 and 720 are set as a size, and two empty fields are set as 0x0. 1280 with an empty
    // height is neither, so nothing is stored yet.
    if ((*width == 0) != (*height == 0)) {
        // Half a size stays in its field, or the other half could never be added.
        width_->hold_typing();
        height_->hold_typing();
    } else if (App_SetFrameSize(*width, *height) != 0) {
        App_SetStatus(Msg::BadFrameSize);
    }
}

void ProjectWindow::refresh()
{
    show_frame(&App.timeline);
    show_export(&App.timeline.export_settings);
}

void ProjectWindow::show_frame(const ZT_Timeline *tl)
{
    // Unless both sides are set, both fields are left empty, which set_size() reads back as 0x0.
    const bool sized = tl->out_width > 0 && tl->out_height > 0;
    width_->show_value(sized ? std::to_string(tl->out_width) : "");
    height_->show_value(sized ? std::to_string(tl->out_height) : "");

    const Rate rate = {tl->rate_num, tl->rate_den};
    // A rate such as 15/1, which has no row, appears as an extra entry with its own text.
    show_choice(rate_, index_in(Rates, rate), rate_text(rate));
    // Value 0 would give index -1, so it is shown as the first entry.
    fit_->setCurrentIndex(std::max(static_cast<int>(tl->out_fit) - 1, 0));
    // Padded with zeros to six digits: the value 255 is shown as 0000FF.
    colour_->show_value(QString::asprintf("%06X", tl->pad_color & kRgbMask).toStdString());
}

void ProjectWindow::show_export(const ZT_ExportSettings *settings)
{
    // The names are bound by position, not by name, so they must follow the order of the members
    // in ZT_ExportSettings. Swapping two members of the same type there would still compile but
    // show the wrong values.
    const auto &[vcodec, vquality, acodec, akbps, ahz, suffix] = *settings;
    show_choice(type_, index_in(Types, suffix, &Named::name), '.' + to_qt(suffix));
    show_choice(vcodec_, index_in(VCodecs, vcodec, &Named::name), to_qt(vcodec));
    quality_->setCurrentIndex(std::max(static_cast<int>(vquality) - 1, 0));
    show_choice(acodec_, index_in(ACodecs, acodec, &Named::name), to_qt(acodec));
    show_choice(bitrate_, index_in(Bitrates, akbps), bitrate_text(akbps));
    // A lossless encoder has no bit rate to choose. The stored one is still shown, but cannot be
    // changed.
    bitrate_->setEnabled(!ZT_EncoderLossless(acodec));
    show_choice(arate_, index_in(Arates, ahz), arate_text(ahz));
}

// Given a function that makes the window, as no widget may be created before the application
// object exists.
SettingsWindowHolder holder([]() -> SettingsWindow * { return new ProjectWindow; });

} // namespace

void ProjectWindow_Open()
{
    holder.open();
}

void ProjectWindow_Refresh()
{
    holder.refresh();
}

void ProjectWindow_SetWorking(bool working)
{
    holder.set_working(working);
}

void ProjectWindow_Close()
{
    holder.close();
}
