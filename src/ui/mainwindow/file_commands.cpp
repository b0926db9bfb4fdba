/*
 * Asks the user what a command needs to know, a file or leave to lose unsaved work, and calls the
 * App_ function only once the answer is there. Commands that replace the edit or quit pass through
 * may_discard(), which can lead on into save_project() and its file dialog. A cancelled question
 * gives up the step that needed it.
 */
#include "ui/mainwindow/file_commands.h"

#include "app/app.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "model/path.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/requesters.h"
#include "ui/mainwindow/selection.h"

namespace {

constexpr const char *kFrameFileName = "frame.png";
constexpr const char *kRangeFileName = "range.anim";
constexpr int kDefaultWidth = 0;
constexpr int kDefaultRate = 0;

// Whether the edit may be given up: it is saved, or the user does not want it saved.
bool may_discard()
{
    if (!App.modified)
        return true;
    const UnsavedAnswer answer = ask_about_unsaved_changes();
    // Save counts only if it succeeded: a cancelled file dialog or a failed save keeps the edit.
    return answer == UnsavedAnswer::Discard || (answer == UnsavedAnswer::Save && save_project());
}

void add_on_new_track(std::string_view path)
{
    // A negative result leaves the selection as it was.
    if (const int track = App_AddFile(path); track >= 0) {
        SelectedClip = kNoClipId;
        SelectedTrack = track;
    }
}

} // namespace

void new_project()
{
    if (may_discard())
        App_NewProject();
}

void open_project()
{
    if (!may_discard())
        return;
    if (const auto path = ask_file(FileKind::Project, Msg::AskOpenProject, FileMode::Load))
        App_OpenProject(*path);
}

bool save_project()
{
    // Without a path this becomes Save As, where a cancelled dialog counts as not saved.
    return App.project_path.empty() ? save_project_as() : App_SaveProject() == 0;
}

bool save_project_as()
{
    const auto path = ask_file(FileKind::Project, Msg::AskSaveProject, FileMode::Save,
                               ZT_PathFile(App.project_path.c_str()));
    return path && App_SaveProject(*path) == 0;
}

// The shut-down stops an export that is still running.
void quit_program()
{
    // Keeping the export ends the command here, before any question about unsaved changes.
    if (App_Exporting() && !may_stop_export())
        return;
    if (may_discard())
        App.quit = true;
}

void add_file()
{
    if (const auto path = ask_file(FileKind::Media, Msg::AskAddFile, FileMode::Load))
        add_on_new_track(*path);
}

void append_file()
{
    if (const auto path = ask_file(FileKind::Media, Msg::AskAddFile, FileMode::Load))
        App_AppendFile(SelectedTrack, *path);
}

void export_edit()
{
    const auto path =
        ask_file(FileKind::Export, Msg::AskExport, FileMode::Save, App_ExportFileName());
    if (path)
        App_Export(*path, ZT_JobQuality::Full);
}

void export_range()
{
    const auto path =
        ask_file(FileKind::Export, Msg::AskExportRange, FileMode::Save, kRangeFileName);
    if (path)
        App_ExportRange(*path, kDefaultWidth, kDefaultRate);
}

void save_frame()
{
    const auto path = ask_file(FileKind::Export, Msg::AskSaveFrame, FileMode::Save, kFrameFileName);
    if (path)
        App_GrabFrame(MainWindow_Playhead(), ZT_JobQuality::Full, *path);
}

void take_dropped_files(std::span<const std::string> paths, int track)
{
    // With track 2 and the files clip, project, clip, the first clip goes to the end of track 2,
    // the project replaces the edit, and the last clip gets a new track there.
    for (const std::string &path : paths) {
        // The program may be told to quit while a question for an earlier file is open.
        if (App.quit)
            return;
        if (App_IsProjectFile(path)) {
            // The track that the user aimed at goes with the old edit.
            if (may_discard() && App_OpenProject(path) == 0)
                track = kNoSelection;
        } else if (track < 0 || App_AppendFile(track, path) != 0) {
            add_on_new_track(path);
        }
    }
}
