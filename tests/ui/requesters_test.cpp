// The main window's commands that ask something, and dropped files.

#include "app/app.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/prefs.h"
#include "support/media.h"
#include "ui/common/text.h"
#include "ui/main_window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/selection.h"
#include "ui/port/commands.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>

namespace {

using enum MainCommand;

// The answers are queued before the command that asks, because the command returns only when its
// dialogs are done. A dialog without a queued answer fails the test, so a command run with none
// queued also proves that nothing is asked.
class Requesters : public MainWindowTest {
protected:
    // Checks where a file dialog starts and what it offers, and cancels it.
    void expect_offer(const std::string &folder, const std::string &file)
    {
        // The strings are captured by copy, since the handler runs after this function has
        // returned.
        on_dialog([=](QDialog *dialog) {
            const auto *chooser = qobject_cast<QFileDialog *>(dialog);
            EXPECT_EQ(chooser->directory().path().toStdString(), folder);
            // With an empty name only the folder is checked.
            if (!file.empty()) {
                EXPECT_EQ(chooser->selectedFiles().value(0).toStdString(), folder + "/" + file);
            }
            dialog->reject();
        });
    }

    // Returns whether the window took the drop.
    static bool drop(const QList<QUrl> &urls, QPoint in_lanes)
    {
        QMimeData data;
        data.setUrls(urls);
        // The events go to the window, as they do from the platform, and Qt finds the widget under
        // the pointer; hence the window's coordinates.
        const QPoint at = find("lanes")->mapTo(main_window(), in_lanes);
        // The sender offers a move as well, and Shift is held, which commonly asks for one. The
        // window has to insist on a copy.
        const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(main_window()->windowHandle(), &enter);
        // A window that refuses the entering drag isn't sent the drop either.
        if (!enter.isAccepted())
            return false;
        QDropEvent event(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(main_window()->windowHandle(), &event);
        EXPECT_EQ(event.dropAction(), Qt::CopyAction) << "the sender would delete its file";
        return event.isAccepted();
    }

    // Encodes characters such as #, ? and %, which would otherwise change the meaning of the URL.
    static QUrl url(const std::string &path) { return QUrl::fromLocalFile(to_qt(path)); }

    // In the order of the edit's clips, so the expected lists also check how clips are sorted by
    // track.
    static std::vector<int> tracks_of_clips()
    {
        std::vector<int> tracks;
        for (const ZT_Clip &each : ZT_Clips(&App.timeline))
            tracks.push_back(each.track);
        return tracks;
    }
};

TEST_F(Requesters, AddAndAppendFilesAndRememberTheFolder)
{
    add_clips(1);
    click_clip(0);
    // Puts a file into the films folder, which creates the folder.
    write_file(dir / "films/other", "");
    answer_file(Msg::AskAddFile, movie("films/b.mp4"));
    click(AddFile);
    // The added file got a new track, which is now the selected one, and the clip selected before
    // no longer is.
    EXPECT_EQ(std::pair(selected_index(), SelectedTrack), std::pair(-1, 1));
    EXPECT_NE(read_file(dir / "config/zeltovar/zeltovar.conf").find("MediaDrawer=" + dir / "films"),
              std::string::npos);

    // Reached by the keyboard this time. The dialog has to start in the remembered folder, and
    // cancelling it adds nothing.
    expect_offer(dir / "films", "");
    press(Qt::Key_I, Qt::ControlModifier);
    answer_file(Msg::AskAddFile, movie());
    choose(AppendFile);
    // One clip from the start, one added on a new track, and one appended to that track because it
    // was selected.
    EXPECT_EQ(tracks_of_clips(), (std::vector{0, 1, 1}));
}

TEST_F(Requesters, TheFolderIsRememberedAlsoWithoutASettingsStore)
{
    // From here on the folder can only be remembered in memory.
    Prefs_Close();
    write_file(dir / "films/other", "");
    answer_file(Msg::AskAddFile, movie("films/b.mp4"));
    click(AddFile);
    // Saving elsewhere must not change where the dialog for media starts.
    ASSERT_EQ(App_SaveProject(dir / "edit.vindelk"), 0);
    expect_offer(dir / "films", "");
    click(AddFile);
}

TEST_F(Requesters, SaveAsksForANameOnceAndAddsTheSuffix)
{
    add_clips(1);
    EXPECT_EQ(main_window()->windowTitle(), "Zeltovar - Untitled *");
    answer_file(Msg::AskSaveProject, dir / "film");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(App_IsProjectFile(dir / "film.vindelk"));
    EXPECT_EQ(main_window()->windowTitle(), "Zeltovar - film.vindelk");

    // The project has a name now, so saving it again must ask nothing; no answer is queued.
    add_clips(1);
    choose(SaveProject);
    EXPECT_FALSE(App.modified);
    expect_offer(dir.path(), "film.vindelk");
    choose(SaveProjectAs);

    choose(NewProject);
    EXPECT_EQ(App.timeline.nclips, 0);
    answer_file(Msg::AskOpenProject, dir / "film.vindelk");
    choose(OpenProject);
    // One clip from before each of the two saves, so the second save did reach the file.
    EXPECT_EQ(App.timeline.nclips, 2);
}

TEST_F(Requesters, NothingIsOverwrittenWithoutConsent)
{
    add_clips(1);
    write_file(dir / "old.vindelk", "precious");
    write_file(dir / "old.mp4", "precious");

    // The bare name has to lead to the question about old.vindelk, the file that would really be
    // written. All four answers belong to the single Save As below.
    answer_file(Msg::AskSaveProject, dir / "old");
    answer("No", "old.vindelk already exists.\nDo you want to replace it?");
    answer_file(Msg::AskSaveProject, dir / "old.vindelk");
    answer("No");
    choose(SaveProjectAs);
    answer_file(Msg::AskExport, dir / "old.mp4");
    answer("No");
    choose(Export);
    // Both files are compared at once; either one overwritten would show.
    EXPECT_EQ(read_file(dir / "old.vindelk") + read_file(dir / "old.mp4"), "preciousprecious");
    EXPECT_FALSE(App_Rendering());

    answer_file(Msg::AskSaveProject, dir / "old");
    answer("Yes");
    choose(SaveProjectAs);
    EXPECT_TRUE(App_IsProjectFile(dir / "old.vindelk"));
}

TEST_F(Requesters, UnsavedChangesAreGivenUpOnlyWhenSavedOrDiscarded)
{
    add_clips(1);
    // Each command is called off in three ways: by Cancel, by Save with the file dialog cancelled,
    // and by Escape. The edit must come through all nine unchanged, still unsaved, and the program
    // still running.
    for (const MainCommand command : {NewProject, OpenProject, Quit}) {
        answer("Cancel", "Untitled has changes that aren't saved.");
        choose(command);
        answer("Save");
        answer_file(Msg::AskSaveProject, "");
        choose(command);
        on_dialog([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        choose(command);
        EXPECT_TRUE(App.timeline.nclips == 1 && App.modified && !App.quit);
    }

    // A save that fails.
    App.project_path = dir / "gone/<b>a & %s.vindelk";
    answer("Save", "<b>a & %s.vindelk has changes that aren't saved.");
    // Closing the window asks as Quit does. As the save fails, the changes would be lost, so the
    // window has to stay.
    main_window()->close();
    EXPECT_TRUE(!App.quit && main_window()->isVisible());
    EXPECT_TRUE(text_of("status").starts_with("Can't save"));

    answer("Discard");
    choose(NewProject);
    EXPECT_EQ(App.timeline.nclips, 0);

    // The new project has no name, so Save leads to the file dialog, and only after the save does
    // the quit go through.
    add_clips(1);
    answer("Save");
    answer_file(Msg::AskSaveProject, dir / "kept.vindelk");
    main_window()->close();
    EXPECT_TRUE(App.quit && App_IsProjectFile(dir / "kept.vindelk"));
}

TEST_F(Requesters, QuittingDuringAnExportAsksBeforeItStopsTheExport)
{
    add_clips(1);
    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    const QString question = "out.mp4 is still being exported. Quitting now stops the export, and "
                             "the file isn't written.";
    answer("Keep working", question);
    choose(Quit);
    // Return presses the default button, which has to be the one that keeps the export.
    on_dialog([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    press(Qt::Key_Q, Qt::ControlModifier);
    // Agreeing to stop isn't enough: the edit's own question comes next, and Cancel there must
    // leave the export running too.
    answer("Stop export and quit");
    answer("Cancel", "Untitled has changes that aren't saved.");
    main_window()->close();
    EXPECT_TRUE(!App.quit && App_Rendering());

    // Without unsaved changes the export's question is the only one left.
    App.modified = false;
    answer("Stop export and quit");
    main_window()->close();
    EXPECT_TRUE(App.quit);

    // A script's quit is meant as it stands.
    App.quit = false;
    // No answer is queued, so the command must not ask. It only sets App.quit; the export is still
    // running right after it.
    ASSERT_EQ(run_port_command("QUIT").code, PortCode::Ok);
    EXPECT_TRUE(App.quit && App_Rendering());
}

// The loop waits for the answer, which may be long in coming.
TEST_F(Requesters, AnExportGoesOnWhileTheQuitQuestionWaitsAndOneThatEndsTakesTheQuestionAway)
{
    add_clips(1);
    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    bool ended_while_asked = false;
    on_dialog([&](QDialog *dialog) {
        // Sets a limit, so that an export that gets stuck fails the test and doesn't hang it.
        QDeadlineTimer deadline(std::chrono::seconds(20));
        // Only events are processed here, so the export can end only if its work goes on beneath
        // the open question.
        while (App_Rendering() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // When the export has ended, the handler presses nothing: the question has to close by
        // itself. Escape is the way out if it hasn't.
        ended_while_asked = !App_Rendering();
        if (!ended_while_asked)
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // With nothing left to stop, the quit goes on to the edit's own question.
    answer("Cancel", "Untitled has changes that aren't saved.");
    choose(Quit);
    EXPECT_TRUE(ended_while_asked);
    EXPECT_FALSE(App.quit);
    // The film is complete: four seconds at 25 frames a second are 100 frames.
    EXPECT_EQ(decode_stamps(dir / "out.mp4"), stamp_run(0, 0, 100));
    EXPECT_EQ(find<QProgressBar>("gauge")->value(), 100);
}

TEST_F(Requesters, TheEditItsRangeAndAFrameAreExported)
{
    add_clips(1);
    ASSERT_EQ(App_SaveProject(dir / "film.vindelk"), 0);
    // The offered names come from the project's name or from what is exported, and the folder is
    // the project's.
    for (const auto &[command, name] :
         {std::pair{Export, "film.mp4"}, {ExportRange, "range.anim"}, {SaveFrame, "frame.png"}}) {
        expect_offer(dir.path(), name);
        choose(command);
    }

    answer_file(Msg::AskExport, dir / "out.mp4");
    click(Export);
    ASSERT_TRUE(run_until([] { return !App_Rendering(); }));
    EXPECT_EQ(decode_stamps(dir / "out.mp4"), stamp_run(0, 0, 100));
    EXPECT_EQ(text_of("status"), "Done: " + dir / "out.mp4");
    EXPECT_EQ(find<QProgressBar>("gauge")->value(), 100);

    App_SetRange(1000, 2000);
    answer_file(Msg::AskExportRange, dir / "range.mp4");
    choose(ExportRange);
    ASSERT_TRUE(run_until([] { return !App_Rendering(); }));
    // The range starts at frame 25, 1000 ms at 25 frames a second, and one second holds 25 frames.
    EXPECT_EQ(decode_stamps(dir / "range.mp4"), stamp_run(0, 25, 25));

    MainWindow_SetPlayhead(2000);
    answer_file(Msg::AskSaveFrame, dir / "frame.png");
    choose(SaveFrame);
    // The playhead at 2000 ms is on frame 50, and a picture holds just that one.
    EXPECT_EQ(decode_stamps(dir / "frame.png"), stamp_run(0, 50, 1));
}

TEST_F(Requesters, DroppedMediaGoesOnTheTrackUnderThePointerWhenItSuits)
{
    // Only local files are taken, so this drag is already refused as it enters.
    EXPECT_FALSE(drop({QUrl("https://example.org/a.mp4")}, {100, 10}));

    // The first file's row comes to lie under the pointer, and must not catch the second.
    EXPECT_TRUE(drop({url(movie()), url(movie("a #1?%20.mp4"))}, {100, 10}));
    // A drop only notes the files; they are added in the next pass of the loop.
    pass();
    EXPECT_EQ(tracks_of_clips(), (std::vector{0, 1}));

    drop({url(movie()), url(sound())}, lanes_point(0, 1000));
    pass();
    // The movie joins track 0 under the pointer. Sound doesn't suit that track and gets a new one,
    // which ends up selected.
    EXPECT_EQ(tracks_of_clips(), (std::vector{0, 0, 1, 2}));
    EXPECT_EQ(SelectedTrack, 2);
}

TEST_F(Requesters, ADroppedProjectAsksAboutUnsavedChangesOnceTheSenderIsFree)
{
    add_clips(2);
    ASSERT_EQ(App_SaveProject(dir / "film.vindelk"), 0);
    // This third clip isn't in the saved file, so it tells the kept edit from the opened one.
    add_clips(1);
    const QList<QUrl> files = {url(dir / "film.vindelk"), url(movie())};

    drop(files, lanes_point(0, 1000));
    // Queued only after the drop has returned: a question asked during the drop would have found
    // no answer and failed the test.
    answer("Cancel");
    pass();
    // Cancel keeps the three clips but still adds the movie. Dropped along with a project, it gets
    // a new track although the pointer was over track 0.
    EXPECT_EQ(tracks_of_clips(), (std::vector{0, 0, 0, 1}));

    drop(files, lanes_point(0, 1000));
    answer("Discard");
    pass();
    // The saved project's two clips, and the movie on a new track.
    EXPECT_EQ(tracks_of_clips(), (std::vector{0, 0, 1}));
}

} // namespace
