/*
 * Starts child processes tied to the test by a socket and a pipe, and in the child runs the
 * function asked for. Process::helper starts the test program's own file again with "--helper" and
 * a name; there runHelperIfAsked finds the name among those that HelperRegistration entered and
 * exits with the function's result. The main program must therefore call it before doing its
 * ordinary work. The parent's readLine and writeLine pair with the helper's tellParent and
 * awaitParent. A hostId_ of 0 marks a Process with no child left to signal or wait for.
 */
#include "tests/support/helper_process.h"

#include "platform/kernel/scope.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

constexpr std::string_view kHelperOption = "--helper";
// The code a shell gives for a command it cannot find; used for a failed start and for an unknown
// helper.
constexpr int kCannotRun = 127;

using HelperBody = int (*)(const kernel::Arguments&);

std::map<std::string, HelperBody>& helpers()
{
    // Registrations run during static initialisation, in no fixed order between source files, so
    // the map has to be made on first use.
    static kernel::Immortal<std::map<std::string, HelperBody>> registered;
    return *registered;
}

std::filesystem::path ownFile()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::vector<std::string> environmentFor(const ProcessOptions& options)
{
    // The machine goes last, so it wins over a LUMARIS_HOME in options.environment.
    std::vector<std::string> changes = options.environment;
    if (!options.machine.empty())
        changes.push_back("LUMARIS_HOME=" + options.machine);

    std::vector<std::string> variables;
    for (char** own = environ; *own; ++own)
        variables.emplace_back(*own);
    for (const std::string& change : changes) {
        // "A=1" has the name "A", so it replaces the old value; for a bare "A" find gives npos,
        // name equals change, and the variable is only removed. Matching on "A=" leaves "AB=1"
        // alone.
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(variables,
                      [&](const std::string& variable) { return variable.starts_with(name + '='); });
        if (name != change)
            variables.push_back(change);
    }
    return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    // The extra element stays null and ends the array, as argv and envp require. The pointers
    // refer into texts, which must outlive them unchanged.
    std::vector<char*> pointers(texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i)
        pointers[i] = texts[i].data();
    return pointers;
}

} // namespace

Process::Process(const std::string& file, const kernel::Arguments& arguments, const ProcessOptions& options)
{
    // The input is a socket, which unlike a pipe can be written to without SIGPIPE.
    int input[2];
    int output[2];
    // Close-on-exec keeps these descriptors out of other children, which would otherwise hold them
    // open and delay the end of file. The dup2 actions give this child copies without the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        std::abort();
    input_ = input[1];
    output_ = output[0];

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (options.captureErrors)
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    if (!options.directory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());

    std::vector<std::string> words{file};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = environmentFor(options);
    if (::posix_spawnp(&hostId_, file.c_str(), &actions, nullptr, pointersTo(words).data(),
                       pointersTo(variables).data()) != 0) {
        // A failed start does not throw: with hostId_ 0 the signals do nothing, and wait() gives
        // 127.
        std::cerr << "Cannot start " << file << '\n';
        hostId_ = 0;
        exitCode_ = kCannotRun;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
}

Process Process::helper(const std::string& name, const kernel::Arguments& arguments,
                        const ProcessOptions& options)
{
    kernel::Arguments all{std::string{kHelperOption}, name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return {ownFile(), all, options};
}

Process Process::program(const std::string& name, const kernel::Arguments& arguments,
                         const ProcessOptions& options)
{
    // From build/tests/unit this leads to build/bin/name. A bare name is left for posix_spawnp to
    // look up in PATH.
    const auto built = ownFile().parent_path().parent_path() / "bin" / name;
    return {std::filesystem::exists(built) ? built.string() : name, arguments, options};
}

Process::Process(Process&& other) noexcept
{
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept
{
    // Ends the child held so far, after which the swap leaves other without a process or input.
    // The old output descriptor goes to other, whose destructor closes it.
    kill();
    std::swap(hostId_, other.hostId_);
    std::swap(input_, other.input_);
    std::swap(output_, other.output_);
    std::swap(exitCode_, other.exitCode_);
    return *this;
}

Process::~Process()
{
    kill();
    if (output_ >= 0)
        ::close(output_);
}

std::string Process::readLine()
{
    std::string line;
    // Reading single bytes takes nothing beyond the line end, so a later readLine or readAll
    // misses nothing. An empty line and the end of output look alike.
    for (char c = 0; ::read(output_, &c, 1) == 1 && c != '\n';)
        line += c;
    return line;
}

std::string Process::readAll()
{
    std::string text;
    char chunk[4096];
    for (ssize_t count = 0; (count = ::read(output_, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(count));
    return text;
}

void Process::writeLine(const std::string& line) const
{
    // MSG_NOSIGNAL makes writing to a child that has gone fail quietly; its signal would end the
    // test program.
    const std::string text = line + '\n';
    ::send(input_, text.data(), text.size(), MSG_NOSIGNAL);
}

void Process::endInput()
{
    // The exchange makes a second call do nothing. The child then sees the end of its input, which
    // also releases awaitParent.
    if (input_ >= 0)
        ::close(std::exchange(input_, -1));
}

int Process::wait()
{
    // A child that reads to the end of its input would otherwise never finish.
    endInput();
    int status = 0;
    // The id is cleared so that the child is waited for once; later calls return the stored code.
    // After SIGKILL that is 128 + 9 = 137.
    if (hostId_ != 0 && ::waitpid(std::exchange(hostId_, 0), &status, 0) > 0)
        exitCode_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return exitCode_;
}

void Process::kill()
{
    signal(SIGKILL);
    wait();
}

void Process::signal(int number) const
{
    if (hostId_ != 0)
        ::kill(hostId_, number);
}

void Process::hold(bool held) const
{
    if (hostId_ == 0)
        return;
    ::kill(hostId_, held ? SIGSTOP : SIGCONT);
    // A signal reaches the process some time after the call; only then does a request wait for it.
    siginfo_t stopped{};
    // WNOWAIT only looks at the state and leaves it to be collected, and an interrupted call is
    // repeated.
    while (held && ::waitid(P_PID, static_cast<id_t>(hostId_), &stopped, WSTOPPED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

Outcome run(const std::string& program, const kernel::Arguments& arguments, ProcessOptions options)
{
    options.captureErrors = true;
    Process process = Process::program(program, arguments, options);
    process.endInput();
    // Reading comes before waiting, because a child that fills the pipe blocks until somebody
    // reads.
    std::string output = process.readAll();
    return {process.wait(), std::move(output)};
}

void tellParent(const std::string& line)
{
    // Output to a pipe is buffered, so without the flush the parent could wait in readLine for a
    // line that is never sent.
    std::cout << line + '\n' << std::flush;
}

std::string awaitParent()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

void runHelperIfAsked(int argc, char** argv)
{
    // An ordinary start returns here and main goes on. Otherwise argv[2] is the name, and the
    // helper's own arguments start at argv[3].
    if (argc < 3 || argv[1] != kHelperOption)
        return;
    const auto helper = helpers().find(argv[2]);
    if (helper == helpers().end()) {
        std::cerr << "No helper is named " << argv[2] << '\n';
        kernel::exitProcess(kCannotRun);
    }
    kernel::exitProcess(helper->second(kernel::Arguments(argv + 3, argv + argc)));
}

HelperRegistration::HelperRegistration(const char* name, HelperBody body)
{
    // A second registration under the same name replaces the first.
    helpers()[name] = body;
}

} // namespace lumaris::test
