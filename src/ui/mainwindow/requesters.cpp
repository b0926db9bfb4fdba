#include "ui/mainwindow/requesters.h"

#include "app/app.h"
#include "app/export.h"
#include "app/prefs.h"
#include "model/path.h"
#include "platform/paths.h"
#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/window.h"
#include "ui/timeline/lane_layout.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <initializer_list>

namespace {

constexpr const char *DrawerKeys[] = {"MediaDrawer", "ProjectDrawer", "ExportDrawer"};
constexpr const char *kProjectSuffix = ".vindelk";

// The folder in which each kind of file was last chosen.
std::string Drawers[std::size(DrawerKeys)];

constexpr int kQuestionGone = -1;

// Returns the number of the button pressed. Return presses `usual`; any other way out counts as
// the last button. The roles tell the desktop where each button belongs. While the box is open,
// `meanwhile` is called again and again; once it returns false the box closes and kQuestionGone is
// returned.
int ask(Msg title, const QString &text, Msg buttons,
        std::initializer_list<QMessageBox::ButtonRole> roles, int usual,
        const std::function<bool()> &meanwhile = {})
{
    QMessageBox box(QMessageBox::Question, ui_text(title), text, {}, main_window());
    bool gone = false;
    QTimer steps;
    if (meanwhile) {
        QObject::connect(&steps, &QTimer::timeout, &box, [&] {
            if (!gone && !meanwhile()) {
                gone = true;
                box.reject();
            }
        });
        steps.start(0);
    }
    box.setTextFormat(Qt::PlainText);
    const QStringList labels = ui_text(buttons).split('|');
    QList<QPushButton *> made;
    for (const QMessageBox::ButtonRole role : roles)
        made.append(box.addButton(literal_label(labels.value(made.size())), role));
    box.setDefaultButton(made[usual]);
    box.setEscapeButton(made.last());
    box.exec();
    steps.stop();
    if (gone)
        return kQuestionGone;
    const qsizetype pressed = made.indexOf(box.clickedButton());
    return static_cast<int>(pressed < 0 ? made.size() - 1 : pressed);
}

// "" leaves the choice to the dialog.
QString initial_drawer(FileKind kind)
{
    const std::string &last = Drawers[static_cast<int>(kind)];
    return to_qt(Path_Resolve(last.empty() ? ZT_PathDir(App.project_path) : last).value_or(""));
}

void remember_drawer(FileKind kind, std::string_view drawer)
{
    const int row = static_cast<int>(kind);
    if (Drawers[row] == drawer)
        return;
    Drawers[row] = drawer;
    Prefs_Store(DrawerKeys[row], drawer);
}

// The file dialog's own question, in its own words.
bool may_replace(const QFileDialog &dialog, const QFileInfo &file)
{
    const QString text = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
    QMessageBox box(QMessageBox::Warning, dialog.windowTitle(), text.arg(file.fileName()),
                    QMessageBox::Yes | QMessageBox::No, main_window());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Returns "" when cancelled. Some desktops' dialogs add a default suffix only after their question
// about overwriting, so `suffix` is added here, and the question put for the name that results.
QString choose_file(QFileDialog &dialog, const QString &suffix)
{
    while (!App.quit && dialog.exec() == QDialog::Accepted) {
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty() || suffix.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
            return chosen;
        const QFileInfo file(chosen + suffix);
        if (!file.exists() || may_replace(dialog, file))
            return file.filePath();
    }
    return {};
}

} // namespace

void load_drawers()
{
    for (size_t row = 0; row < std::size(DrawerKeys); ++row)
        Drawers[row] = Prefs_GetString(DrawerKeys[row]);
}

std::optional<std::string> ask_file(FileKind kind, Msg title, FileMode mode,
                                    std::string_view initial_file)
{
    const bool saving = mode == FileMode::Save;
    const bool project = kind == FileKind::Project;

    QFileDialog dialog(main_window(), ui_text(title));
    dialog.setSupportedSchemes({"file"});
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A project saved as "film 1.2" has a suffix of its own, and must still be found.
    if (project)
        dialog.setNameFilters({QString("*") + kProjectSuffix, QFileDialog::tr("All Files (*)")});
    if (const QString drawer = initial_drawer(kind); !drawer.isEmpty())
        dialog.setDirectory(drawer);
    dialog.selectFile(to_qt(initial_file));

    const std::string path =
        choose_file(dialog, saving && project ? kProjectSuffix : "").toStdString();
    if (path.empty())
        return std::nullopt;
    remember_drawer(kind, ZT_PathDir(path));
    return path;
}

UnsavedAnswer ask_about_unsaved_changes()
{
    return static_cast<UnsavedAnswer>(
        ask(Msg::UnsavedTitle, ui_text(Msg::UnsavedText, project_name()), Msg::UnsavedButtons,
            {QMessageBox::AcceptRole, QMessageBox::DestructiveRole, QMessageBox::RejectRole},
            static_cast<int>(UnsavedAnswer::Save)));
}

bool may_remove_track(int track)
{
    enum { kRemove, kCancel };
    const std::string name = track_name(&App.timeline, track).toStdString();
    // Nothing can be undone, so Return keeps the track.
    return ask(Msg::RemoveTrack, ui_text(Msg::RemoveTrackText, name), Msg::RemoveTrackButtons,
               {QMessageBox::AcceptRole, QMessageBox::RejectRole}, kCancel) == kRemove;
}

bool may_stop_export()
{
    enum { kStop, kKeepWorking };
    const std::string name(ZT_PathFile(App.render.output.c_str()));
    // The loop waits for the answer, so the export is stepped here: the question may stay open
    // for long, and an export that ends meanwhile leaves nothing to stop.
    const auto export_goes_on = [] {
        const ZT_JobProgress progress = App_PollRender();
        MainWindow_SetProgress(&progress);
        if (App_Exporting())
            return true;
        MainWindow_Refresh();
        return false;
    };
    // An hour's export may be nearly done, so Return keeps it going.
    const int answer = ask(
        Msg::QuitExportingTitle, ui_text(Msg::QuitExportingText, name), Msg::QuitExportingButtons,
        {QMessageBox::DestructiveRole, QMessageBox::RejectRole}, kKeepWorking, export_goes_on);
    return answer == kStop || answer == kQuestionGone;
}

void show_about()
{
    constexpr int kIconSize = 64;
    QMessageBox box(QMessageBox::NoIcon, ui_text(Msg::AboutTitle),
                    ui_text(Msg::AboutText, ZT_VERSION_TEXT, ZT_Str(Msg::AboutFfmpeg)), {},
                    main_window());
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(box.windowIcon().pixmap(kIconSize));
    box.setEscapeButton(box.addButton(literal_label(ui_text(Msg::Ok)), QMessageBox::AcceptRole));
    box.exec();
}
