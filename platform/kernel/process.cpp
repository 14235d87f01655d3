// Starting programs, and watching and ending the machine's processes.
#include "platform/kernel/process.h"

#include "platform/kernel/device.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/pipe_end.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

// Used by wait() and waitForProcessEnd(). The sleep is not shortened to the time that is left, so
// a wait may report TimedOut a little after its deadline.
constexpr std::chrono::milliseconds kPollInterval{2};
/// Names the descriptor through which a program started detached tells its starter that it runs: one
/// byte, or the end of the pipe when it has ended without one.
constexpr const char* kStartedVariable = "LUMARIS_STARTED_FD";
// Its value carries no meaning: startDetached() looks only at whether one byte came or the pipe
// ended.
constexpr char kStartedByte = 's';
/// Carries LaunchOptions::firstFrame: the state's number, and the place's four numbers when there is one.
constexpr const char* kFirstFrameVariable = "LUMARIS_FIRST_FRAME";

// Set by holdStartUntilEnd() and read by reportStarted(), which runMain() calls. It has no lock,
// so it must be set before runMain().
bool startIsHeld = false;

// Starting, replacing this process and programExists() all look programs up here, so they agree on
// which names exist.
Result<std::string> findProgram(std::string_view name)
{
    return findInstalled("bin", name, ".EXE", "");
}

/// Texts in the form that the host takes them: pointers, and a null behind the last.
class HostVector {
public:
    // The pointers are taken only once the texts lie in their final place. A short std::string
    // keeps its characters inside itself, so a pointer taken before the move could point at the
    // old object.
    explicit HostVector(std::vector<std::string> texts) : texts_(std::move(texts))
    {
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    // A copy would keep pointers into the texts of the first object. With no move either, the
    // functions below must return a HostVector directly as they construct it.
    HostVector(const HostVector&) = delete;

    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// The file's path becomes argument 0, which runMain() skips on the other side. For the arguments
// {"x"} the host gets the path, "x" and the closing null.
HostVector commandLine(const std::string& file, Arguments arguments)
{
    arguments.insert(arguments.begin(), file);
    return HostVector{std::move(arguments)};
}

/// The machine's directory goes in as an absolute path, since the child may start somewhere else. The
/// descriptors for the started-report and the reservation go only where they are given: elsewhere their
/// numbers mean nothing. What was asked of this program's first frame is not asked of the next.
HostVector environmentWith(std::vector<std::string> variables)
{
    variables.push_back("LUMARIS_HOME=" + machineDirectory());
    const auto isOnlyOurs = [](std::string_view variable) {
        return std::ranges::any_of(
            std::initializer_list<std::string_view>{kStartedVariable, kReservationVariable,
                                                    kFirstFrameVariable},
            [&](std::string_view name) {
                return variable.starts_with(name) && variable.substr(name.size()).starts_with('=');
            });
    };
    // This process's own variables go in last, because the loop below keeps the first of each
    // name. If the caller passes A=1 and this process has A=2, the child sees only A=1.
    for (char** own = environ; *own; ++own)
        if (!isOnlyOurs(*own))
            variables.emplace_back(*own);

    std::vector<std::string> distinct;
    for (std::string& variable : variables) {
        // The '=' belongs to the compared name, so that A=1 does not push out AB=2.
        const std::string name = variable.substr(0, variable.find('=')) + '=';
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const std::string& v) { return v.starts_with(name); }))
            distinct.push_back(std::move(variable));
    }
    return HostVector{std::move(distinct)};
}

// Numbers parted by single spaces, as parseFirstFrame() reads them. Minimized without a place
// gives "2"; Visible at 10, 20 with a size of 640 by 480 gives "0 10 20 640 480".
std::string firstFrameText(const FirstFrame& frame)
{
    std::string text = std::to_string(toNumber(frame.state));
    if (const auto& place = frame.place)
        for (const i32 number : {place->x, place->y, place->width, place->height})
            text += ' ' + std::to_string(number);
    return text;
}

// Takes the text back apart and answers nothing unless it is whole: a state from 0 to 3, then
// either no more words or exactly four numbers. "4" is refused for its state, "0 10 20 640" for
// its four words.
std::optional<FirstFrame> parseFirstFrame(std::string_view text)
{
    const std::vector<std::string_view> words = splitText(text, ' ');
    const auto state = words.empty() ? std::nullopt : parseNumber<u8>(words[0]);
    // The range must be checked before the cast below, which would turn any number into a
    // FrameStart.
    if (!state || *state > toNumber(FrameStart::Maximized) || (words.size() != 1 && words.size() != 5))
        return std::nullopt;
    FirstFrame frame{static_cast<FrameStart>(*state), std::nullopt};
    if (words.size() == 1)
        return frame;
    std::array<i32, 4> numbers{};
    for (size_t i = 0; i < numbers.size(); ++i) {
        const auto number = parseNumber<i32>(words[i + 1]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    frame.place = FramePlace{numbers[0], numbers[1], numbers[2], numbers[3]};
    return frame;
}

/// The descriptors that a child gets besides the inherited pipe ends.
struct ChildDescriptors {
    int startedEnd = -1;  ///< for the started-report
    int reservation = -1; ///< holds the child's id until it joins
    int output = -1;      ///< its standard output, when that is not this process's
};

// Collects what posix_spawn() is to do in the child, in the order in which it is added, and notes
// which numbers two of the descriptors get there. With two sockets, these become 3 and 4, the
// started-report 5 and the reservation 6, and everything from 7 up is closed. Without a
// started-report the reservation moves down to 5, so the numbers must be read from here and not
// assumed.
class SpawnPlan {
public:
    SpawnPlan(const Inheritance& inheritance, bool background, const ChildDescriptors& descriptors)
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);

        // First, before any descriptor of this process could be covered by another.
        if (descriptors.output >= 0)
            ::posix_spawn_file_actions_adddup2(&actions, descriptors.output, STDOUT_FILENO);
        int next = STDERR_FILENO + 1;
        for (const UniqueFd& socket : inheritance.sockets)
            ::posix_spawn_file_actions_adddup2(&actions, socket.get(), next++);
        if (descriptors.startedEnd >= 0) {
            startedFd = next++;
            ::posix_spawn_file_actions_adddup2(&actions, descriptors.startedEnd, startedFd);
        }
        if (descriptors.reservation >= 0) {
            reservationFd = next++;
            ::posix_spawn_file_actions_adddup2(&actions, descriptors.reservation, reservationFd);
        }
        ::posix_spawn_file_actions_addclosefrom_np(&actions, next);

        // The change of directory is added only when the directory can be entered, since one
        // failing action makes the whole start fail. Otherwise the child begins in this process's
        // host directory.
        if (const auto directory = hostPath("."); directory && ::access(directory->c_str(), X_OK) == 0)
            ::posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());
        // A program starts with no signal held back, whatever thread of this process started it.
        sigset_t none;
        ::sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        // Without this flag the empty mask set above would be ignored. A child started from the
        // main thread would then inherit the block that holdEndRequests() puts on SIGTERM, SIGINT
        // and SIGHUP there.
        short flags = POSIX_SPAWN_SETSIGMASK;
        if (background) {
            flags |= POSIX_SPAWN_SETSID;
            leaveTheTerminal(descriptors.output >= 0);
        }
        ::posix_spawnattr_setflags(&attributes, flags);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    ~SpawnPlan()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    int startedFd = -1;
    int reservationFd = -1;

private:
    // Standard input reads as empty and errors go to the end of the log. Standard output joins
    // them by copying descriptor 2, which works only after the log has been opened on it. With an
    // output file, descriptor 1 already leads there and is left alone.
    void leaveTheTerminal(bool hasOwnOutput)
    {
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, inMachine(kServicesLogFile).c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, kPrivateFileMode);
        if (!hasOwnOutput)
            ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
};

Error signalProcess(ProcessId process, int number)
{
    // Only a positive number may reach kill(): 0 would signal this process's whole group, and a
    // negative number another group or nearly every process. Any failure of kill(), a missing
    // permission included, is reported as NoSuchProcess.
    const int hostId = Registry::get().hostIdOf(process);
    return hostId > 0 && ::kill(hostId, number) == 0 ? Error::None : Error::NoSuchProcess;
}

} // namespace

ProcessId currentProcessId()
{
    return Registry::get().self();
}

bool isProcessAlive(ProcessId process)
{
    return Registry::get().hostIdOf(process) != 0;
}

Result<ChildProcess> ChildProcess::start(std::string_view program, const Arguments& arguments,
                                         const LaunchOptions& options)
{
    return start(program, arguments, options, -1);
}

// Does the work for both ways of starting; startedEnd is the pipe end for the started-report, or
// -1 for none. The program is looked up before the output file is opened, so a wrong program name
// does not replace an existing file.
Result<ChildProcess> ChildProcess::start(std::string_view program, const Arguments& arguments,
                                         const LaunchOptions& options, int startedEnd)
{
    const auto file = findProgram(program);
    if (!file)
        return file.error();
    File output;
    if (!options.outputFile.empty()) {
        // A device's handle has no descriptor for the child, which would print where this process does.
        if (isDeviceName(options.outputFile))
            return Error::BadName;
        auto made = File::open(options.outputFile, {Access::Write, Disposition::Replace});
        if (!made)
            return made.error();
        output = std::move(*made);
    }
    auto reservation = Registry::get().reserveId();
    if (!reservation)
        return reservation.error();

    // Stays alive until the function returns, because the plan holds only the numbers of these
    // descriptors and they must still be open when the child is spawned.
    const Inheritance inheritance = gatherInheritance();
    std::vector<std::string> variables = options.environment;
    variables.push_back(inheritance.variable);
    const auto outputFile = findHandle<OpenFile>(output.handle());
    // The plan comes before the variables that follow, since it decides the numbers that they
    // announce. An output of -1 leaves the child's standard output as it is, or sends it to the
    // log for a background program.
    const SpawnPlan plan{inheritance,
                         options.background,
                         {startedEnd, reservation->lock.get(), outputFile ? outputFile->fd.get() : -1}};
    if (plan.startedFd >= 0)
        variables.push_back(std::string{kStartedVariable} + '=' + std::to_string(plan.startedFd));
    // The id and the descriptor's number in the child, such as "12:6" for id 12 held through
    // descriptor 6.
    variables.push_back(std::string{kReservationVariable} + '=' + std::to_string(reservation->id) + ':' +
                        std::to_string(plan.reservationFd));
    if (options.firstFrame != FirstFrame{})
        variables.push_back(std::string{kFirstFrameVariable} + '=' + firstFrameText(options.firstFrame));

    // What this process has printed must come before what the child prints.
    std::fflush(stdout);
    pid_t hostId = 0;
    // posix_spawn() returns its error and does not promise to set errno, so the returned number is
    // what gets translated. The two temporary HostVectors live until the call is over.
    if (const int error =
            ::posix_spawn(&hostId, file->c_str(), &plan.actions, &plan.attributes,
                          commandLine(*file, arguments).get(), environmentWith(variables).get()))
        return error == EAGAIN ? Error::TooManyProcesses : errorFromErrno(error);
    // Ties the id to the host's process, so that signalProcess() can reach the child before it has
    // joined the machine.
    Registry::get().noteReservedHost(reservation->id, hostId);
    return ChildProcess{hostId, reservation->id};
}

// The source gives up its host id, so only one object asks the host about the child. A wait() on
// the source then answers NoSuchProcess, unless it had already learned the status.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : hostId_(std::exchange(other.hostId_, 0)), id_(std::exchange(other.id_, 0)), status_(other.status_)
{}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // The swap leaves the former child in `taken`, whose destructor deals with it as for any
    // other. Assigning an object to itself leaves it unchanged.
    ChildProcess taken{std::move(other)};
    std::swap(hostId_, taken.hostId_);
    std::swap(id_, taken.id_);
    std::swap(status_, taken.status_);
    return *this;
}

ChildProcess::~ChildProcess()
{
    // The host keeps a dead child until its parent has asked how it ended.
    if (wait(0).error() == Error::TimedOut)
        std::thread{[id = hostId_] { uninterrupted([&] { return ::waitpid(id, nullptr, 0); }); }}.detach();
}

// The status is stored on the first success, because the host forgets a child once waitpid() has
// reported it; later calls answer from status_. Without a limit waitpid() itself blocks, otherwise
// it is asked every 2 ms. A child killed by signal 9 gives an exit code of 0 and signal 9.
Result<ExitStatus> ChildProcess::wait(Milliseconds timeout)
{
    for (const Deadline deadline{timeout}; !status_;) {
        int status = 0;
        const auto ask = [&] { return ::waitpid(hostId_, &status, deadline.isForever() ? 0 : WNOHANG); };
        const pid_t ended = hostId_ == 0 ? -1 : uninterrupted(ask);
        if (ended < 0)
            return Error::NoSuchProcess;
        if (ended > 0)
            status_ =
                WIFSIGNALED(status) ? ExitStatus{0, WTERMSIG(status)} : ExitStatus{WEXITSTATUS(status), 0};
        else if (deadline.expired())
            return Error::TimedOut;
        else
            std::this_thread::sleep_for(kPollInterval);
    }
    return *status_;
}

bool programExists(std::string_view program)
{
    return static_cast<bool>(findProgram(program));
}

Result<std::optional<ExitStatus>> startDetached(std::string_view program, const Arguments& arguments,
                                                const LaunchOptions& options)
{
    // Both ends close on exec, so that a program started by another thread meanwhile does not keep
    // the write end open and delay the end of the pipe. The child gets its own copy through
    // SpawnPlan.
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return lastError();
    const UniqueFd readEnd{ends[0]};
    UniqueFd writeEnd{ends[1]};
    auto child = ChildProcess::start(program, arguments, options, writeEnd.get());
    if (!child)
        return child.error();
    // This process must close its own write end before it reads. Otherwise the read below would
    // never see the end of the pipe if the child ended without a word.
    writeEnd = UniqueFd{};

    char byte = 0;
    if (uninterrupted([&] { return ::read(readEnd.get(), &byte, 1); }) == 1)
        return std::optional<ExitStatus>{};
    // No word from it: it has ended.
    const auto ended = child->wait();
    if (!ended)
        return ended.error();
    return std::optional{*ended};
}

std::optional<FirstFrame> takeFirstFrame()
{
    // The flag makes later calls return nothing, even when the first found no variable or one that
    // could not be parsed.
    static std::once_flag once;
    std::optional<FirstFrame> frame;
    std::call_once(once, [&] {
        if (const char* variable = std::getenv(kFirstFrameVariable))
            frame = parseFirstFrame(variable);
    });
    return frame;
}

void holdStartUntilEnd()
{
    startIsHeld = true;
}

void reportStarted()
{
    const char* variable = std::getenv(kStartedVariable);
    if (!variable)
        return;
    const int fd = parseNumber<int>(variable).value_or(-1);
    ::unsetenv(kStartedVariable);
    // A missing or unreadable number became -1 above. Numbers up to 2 are the standard streams,
    // which must be neither written to nor closed here.
    if (fd <= STDERR_FILENO)
        return;
    // Held, it stays open until the end, but no program that this one runs holds it.
    if (startIsHeld) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Nothing is written. When the process ends the host closes the pipe, and startDetached()
        // goes on to collect the exit status.
        return;
    }
    (void)uninterrupted([&] { return ::write(fd, &kStartedByte, 1); });
    ::close(fd);
}

Result<ExitStatus> runAndWait(std::string_view program, const Arguments& arguments,
                              const LaunchOptions& options)
{
    auto child = ChildProcess::start(program, arguments, options);
    return child ? child->wait() : child.error();
}

Error becomeProgram(std::string_view program, const Arguments& arguments)
{
    const auto file = findProgram(program);
    if (!file)
        return file.error();
    std::fflush(stdout);
    // The same process, so a started-report that it still owes goes on with it.
    std::vector<std::string> variables;
    // environmentWith() drops this variable from the process's own, so it has to be passed on
    // explicitly. After reportStarted() it is no longer set, and nothing is handed over.
    if (const char* started = std::getenv(kStartedVariable))
        variables.push_back(std::string{kStartedVariable} + '=' + started);
    ::execve(file->c_str(), commandLine(*file, arguments).get(), environmentWith(variables).get());
    return lastError();
}

std::vector<ProcessInfo> runningProcesses()
{
    // Held over the whole loop, so that no slot changes while its name is copied. Slots with id 0
    // are free.
    const Registry::Lock lock;
    std::vector<ProcessInfo> processes;
    for (const ProcessSlot& slot : lock.processes())
        if (slot.id != 0)
            processes.push_back({slot.id, std::string{fieldText(slot.program)}});
    return processes;
}

Error requestProcessEnd(ProcessId process)
{
    return signalProcess(process, SIGTERM);
}

Error killProcess(ProcessId process)
{
    return signalProcess(process, SIGKILL);
}

Error waitForProcessEnd(ProcessId process, Milliseconds timeout)
{
    // Polls the registry, since the process need not be a child of this one and waitpid() serves
    // only children. An id that is not alive at the first look gives Error::None at once, even
    // with a timeout of 0.
    for (const Deadline deadline{timeout}; isProcessAlive(process);
         std::this_thread::sleep_for(kPollInterval))
        if (deadline.expired())
            return Error::TimedOut;
    return Error::None;
}

} // namespace lumaris::kernel
