// A process's own beginning and end, and starting and stopping others. Any thread may call these.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::kernel {

/// A command line without the program's name.
using Arguments = std::vector<std::string>;

/// What a program answers, by the host's habits.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
/// The arguments were wrong, and the program has said how to call it.
inline constexpr int kExitBadUsage = 2;

/// All that a program's `main` does. Attaches to the machine, or says why not and ends with 1; then
/// ends the process with what `program` answers.
[[noreturn]] void runMain(int argc, char** argv, int (*program)(const Arguments&));

struct ExitStatus {
    int exitCode = 0; ///< 8 bits; 0 after a signal
    int signal = 0;   ///< 0 after a normal end

    bool succeeded() const { return exitCode == 0 && signal == 0; }
    /// As a Unix shell reports it.
    int shellCode() const { return signal != 0 ? 128 + signal : exitCode; }
};

/// Names a routine of the exit list, for its removal. Never 0.
using ExitRoutineId = u32;

/// Adds to the exit list, which runs once, last added first: at a normal end and on SIGTERM, SIGINT and
/// SIGHUP. The whole layer still works then, and other threads may still be running. The process ends
/// after some seconds even if a routine blocks.
ExitRoutineId addExitRoutine(std::function<void()> routine);
/// The same for a routine that learns how the process ends: by its exit code, or by which signal.
ExitRoutineId addExitRoutine(std::function<void(const ExitStatus&)> routine);
/// Takes a routine off the list, so that it never runs. EntryNotFound when it is not there, also when
/// it was removed before.
Error removeExitRoutine(ExitRoutineId id);

/// Runs the exit list and ends the process. Static objects are not destroyed.
[[noreturn]] void exitProcess(int exitCode);
/// Ends the process without running anything.
[[noreturn]] void exitProcessAtOnce(int exitCode);

/// From now on those three signals only run `handler`, on an ordinary thread. Null restores the default.
void setKillHandler(std::function<void()> handler);

/// How a window program shows its first frame.
enum class FrameStart : u8 { Visible, Invisible, Minimized, Maximized };

/// In the desktop's coordinates, whose origin is its lower left corner.
struct FramePlace {
    i32 x = 0;
    i32 y = 0;
    i32 width = 0;
    i32 height = 0;

    bool operator==(const FramePlace&) const = default;
};

struct FirstFrame {
    FrameStart state = FrameStart::Visible;
    std::optional<FramePlace> place;

    bool operator==(const FirstFrame&) const = default;
};

struct LaunchOptions {
    /// For a service: it leaves the terminal's session, reads nothing, and appends its output to
    /// `services.log` in the machine's directory.
    bool background = false;
    /// NAME=value, in addition to this process's variables.
    std::vector<std::string> environment;
    /// A file on a drive, made anew, that takes the standard output in place of this process's. A device's
    /// name is refused as BadName.
    std::string outputFile;
    /// Applied by the window layer when the program first shows a frame on the desktop, over what the
    /// program asked for there.
    FirstFrame firstFrame;
};

/// What the starter of this program asked for its first frame. Only the first call has an answer.
std::optional<FirstFrame> takeFirstFrame();

/// A program of the installation, started by its bare name in any case, with or without ".EXE". It
/// inherits the machine, the current directory, the standard streams and the pipe ends marked for it.
class ChildProcess {
public:
    /// NotFound when there is no such program.
    static Result<ChildProcess> start(std::string_view program, const Arguments& arguments = {},
                                      const LaunchOptions& options = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    /// A child that is still running goes on, detached.
    ~ChildProcess();

    /// Its id on the machine, which holds from the start, before the program has joined the machine:
    /// isProcessAlive() and requestProcessEnd() work with it at once, also in other processes.
    ProcessId id() const { return id_; }

    /// TimedOut while it runs. Can be asked again after the end.
    Result<ExitStatus> wait(Milliseconds timeout = kForever);

private:
    friend Result<std::optional<ExitStatus>> startDetached(std::string_view, const Arguments&,
                                                           const LaunchOptions&);
    static Result<ChildProcess> start(std::string_view program, const Arguments& arguments,
                                      const LaunchOptions& options, int startedEnd);
    ChildProcess(int hostId, ProcessId id) : hostId_(hostId), id_(id) {}

    int hostId_ = 0;
    ProcessId id_ = 0;
    std::optional<ExitStatus> status_;
};

bool programExists(std::string_view program);
/// Starts the program apart from this process and returns once it is under way: as soon as it runs,
/// or, for a program that holds its start (below), when it has ended. Its exit status when it has ended
/// by then. NotFound when there is no such program.
Result<std::optional<ExitStatus>> startDetached(std::string_view program, const Arguments& arguments = {},
                                                const LaunchOptions& options = {});
/// For a program whose first work others rely on, such as one that starts services and ends when they
/// answer: who starts it detached goes on only when it has ended. Call before runMain.
void holdStartUntilEnd();
Result<ExitStatus> runAndWait(std::string_view program, const Arguments& arguments = {},
                              const LaunchOptions& options = {});
/// Turns this process into the program, without running the exit list. Returns only after a failure.
Error becomeProgram(std::string_view program, const Arguments& arguments);

struct ProcessInfo {
    ProcessId id;
    std::string program; ///< the name of its file
};

/// The machine's processes, this one included.
std::vector<ProcessInfo> runningProcesses();

/// Sends the kill signal, which the process may handle.
Error requestProcessEnd(ProcessId process);
/// Ends it at once.
Error killProcess(ProcessId process);
Error waitForProcessEnd(ProcessId process, Milliseconds timeout = kForever);

} // namespace lumaris::kernel
