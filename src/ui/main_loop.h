// The program's one event loop. There are no worker threads: renders, playback and the cache
// advance only because each pass gives one of them a slice of time.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

// How long the user must have paused before the cache may work.
constexpr int64_t kIdleMs = 1500;

class MainLoop : public QObject {
public:
    // The QApplication exists, and App_Init has succeeded.
    MainLoop();

    // Does the step of the most urgent activity, then handles input and the port's commands. With
    // nothing to do it waits until some event arrives. A question that the input leads to is
    // answered within the pass, so nothing changes the edit while it is open.
    void pass();

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    // How long a step lets the loop sleep.
    using Sleep = std::chrono::milliseconds;

    struct State {
        const char *name;
        bool (*applies)(const MainLoop &loop);
        Sleep (*step)(MainLoop &loop);
    };

    const State &choose_state();
    void trace_branch(const char *name);
    bool may_work_on_cache() const;
    Sleep play();
    Sleep wait_for_preview_window();
    void handle_events(Sleep longest);
    void keep_frame_at_playhead();

    QTimer alarm_; // ends a sleep
    bool sleeping_ = false;
    const char *last_ = nullptr;        // the state logged last
    int64_t last_ui_ = 0;               // when the play time was last shown, by ZT_BackendClockUs
    std::optional<int64_t> last_input_; // by Clock_Ms
    int64_t shown_at_ = -1;             // the frame last asked for; -1 for none
    uint32_t shown_gen_ = 0;
    bool was_playing_ = false;
};
