#include "platform/window-qt/application.h"

#include <QApplication>
#include <atomic>
#include <clocale>
#include <csignal>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace lumaris::win::qt {

namespace {

/// While Qt looks for a display, and while the process ends, its complaints would only confuse.
std::atomic<bool> quiet = true;

void logMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg || (!quiet && !text.startsWith("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

/// Qt's own off-screen screen is too small for a desktop, and it takes another size only from a file.
std::string offScreenPlatform()
{
    constexpr std::string_view kConfiguration =
        R"({"windowFrameMargins": false, "screens": [{"name": "Off screen",
        "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const int file = memfd_create("screen", MFD_CLOEXEC);
    if (file < 0 || write(file, kConfiguration.data(), kConfiguration.size()) < 0)
        return "offscreen";
    return "offscreen:configfile=/proc/self/fd/" + std::to_string(file);
}

/// Qt aborts when no platform starts, so the list ends with one that always does.
std::string platformList(bool offScreen)
{
    const std::string chosen = qgetenv("QT_QPA_PLATFORM").toStdString();
    if (offScreen || chosen == "offscreen")
        return offScreenPlatform();
    std::string list = chosen.empty() ? "" : chosen + ";";
    // X first: there a program may place its frames and move the pointer.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        list += "xcb;";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        list += "wayland;";
    return list + "offscreen";
}

/// The program's own threads deal with the signals that ask it to end.
void blockRequestSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

class TaskReceiver : public QObject {
public:
    explicit TaskReceiver(std::function<void()> onWake) : onWake_(std::move(onWake)) {}

private:
    void customEvent(QEvent*) override { onWake_(); }

    std::function<void()> onWake_;
};

} // namespace

Application::Application(bool offScreen)
{
    std::thread{[this, offScreen] { threadMain(offScreen); }}.detach();
    std::unique_lock lock{mutex_};
    changed_.wait(lock, [this] { return receiver_ != nullptr; });
}

void Application::threadMain(bool offScreen)
{
    blockRequestSignals();
    qInstallMessageHandler(logMessage);
    std::string words[] = {"Lumaris", "-platform", platformList(offScreen)};
    char* arguments[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int count = std::size(words);
    const QApplication application{count, arguments};
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt has adopted the user's locale for the whole process, which would change how numbers are read and
    // written.
    for (const int category : {LC_NUMERIC, LC_COLLATE, LC_TIME, LC_MESSAGES})
        std::setlocale(category, "C");
    quiet = false;

    TaskReceiver receiver{[this] { runTasks(); }};
    {
        const std::lock_guard lock{mutex_};
        hasDisplay_ = offScreen || QApplication::platformName() != "offscreen" ||
                      qgetenv("QT_QPA_PLATFORM").startsWith("offscreen");
        receiver_ = &receiver;
        changed_.notify_all();
    }
    // The host may ask Qt to quit, but only the program decides when it ends.
    for (;;)
        QApplication::exec();
}

void Application::runTasks()
{
    std::unique_lock lock{mutex_};
    while (!tasks_.empty()) {
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void Application::post(std::function<void()> task)
{
    const std::lock_guard lock{mutex_};
    if (stopped_)
        return;
    tasks_.push_back(std::move(task));
    if (tasks_.size() == 1)
        QCoreApplication::postEvent(receiver_, new QEvent{QEvent::User});
}

void Application::run(const std::function<void()>& task)
{
    bool done = false;
    post([&] {
        task();
        const std::lock_guard lock{mutex_};
        done = true;
        changed_.notify_all();
    });
    std::unique_lock lock{mutex_};
    changed_.wait(lock, [&] { return done || stopped_; });
}

void Application::stop()
{
    quiet = true;
    run([this] {
        std::unique_lock lock{mutex_};
        stopped_ = true;
        changed_.notify_all();
        changed_.wait(lock, [] { return false; });
    });
}

} // namespace lumaris::win::qt
