// Qt's own thread. Any thread may hand it work.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QObject;

namespace lumaris::win::qt {

class Application {
public:
    /// Starts the thread and returns when Qt runs. Where no display can be opened, Qt runs off screen.
    explicit Application(bool offScreen);

    /// False if Qt runs off screen only for want of a display.
    bool hasDisplay() const { return hasDisplay_; }

    /// Tasks run in the order given.
    void post(std::function<void()> task);
    /// Waits for the task. After stop() it returns without running it.
    void run(const std::function<void()>& task);

    /// Halts the thread for good, so that the process can end. Qt itself stays, for threads that still draw.
    void stop();

private:
    void threadMain(bool offScreen);
    void runTasks();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    QObject* receiver_ = nullptr;
    bool hasDisplay_ = false;
    bool stopped_ = false;
};

} // namespace lumaris::win::qt
