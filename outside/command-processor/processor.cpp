#include "outside/command-processor/processor.h"

#include "outside/command-processor/command_files.h"
#include "outside/postgres/cluster.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::cmd {
namespace {

constexpr int kFailed = 1;
constexpr int kNotFound = 9009;

int levelOf(const kernel::ExitStatus& ended)
{
    return ended.signal != 0 ? kFailed : ended.exitCode;
}

/// The machine's database server, which succeeds at once on a machine that has none.
int databaseServer(const std::string& name)
{
    const postgres::ClusterProblem problem =
        name == "STARTRDX" ? postgres::startCluster() : postgres::stopCluster();
    if (problem)
        std::cerr << name << ": " << *problem << '\n';
    return problem ? kFailed : 0;
}

std::string upper(std::string_view text)
{
    return upperAscii(text);
}

/// `%1` to `%9` become the arguments, `%%` a percent sign. The result stays in the word it came from.
std::string substitute(std::string_view word, const Words& arguments)
{
    std::string result;
    for (size_t at = 0; at < word.size(); ++at) {
        const char next = at + 1 < word.size() ? word[at + 1] : '\0';
        if (word[at] == '%' && next >= '1' && next <= '9') {
            const size_t index = static_cast<size_t>(next - '1');
            result += index < arguments.size() ? arguments[index] : "";
            ++at;
        } else if (word[at] == '%' && next == '%') {
            result += '%';
            ++at;
        } else {
            result += word[at];
        }
    }
    return result;
}

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view line : splitText(text, '\n')) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

int deleteMatching(const std::string& pattern)
{
    auto search = kernel::FileSearch::begin(pattern);
    if (!search) {
        std::cerr << "DEL: " << pattern << ": " << kernel::describe(search.error()) << '\n';
        return kFailed;
    }
    const std::string directory{kernel::directoryOf(pattern)};
    int result = 0;
    for (auto entry = search->next(); entry; entry = search->next()) {
        const std::string path = directory + entry->name;
        if (const kernel::Error error = kernel::deleteFile(path); failed(error)) {
            std::cerr << "DEL: " << path << ": " << kernel::describe(error) << '\n';
            result = kFailed;
        }
    }
    return result;
}

/// One file onto another name, which it replaces.
int copyOne(const Words& words)
{
    if (words.size() != 3) {
        std::cerr << "COPY: give the file and its copy\n";
        return kFailed;
    }
    if (const kernel::Error error = kernel::copyFile(words[1], words[2]); failed(error)) {
        std::cerr << "COPY: " << words[1] << ": " << kernel::describe(error) << '\n';
        return kFailed;
    }
    return 0;
}

int share(const Words& words)
{
    const std::string definition = words.size() > 2 ? words[2] : "";
    const size_t equals = definition.find('=');
    if (equals == std::string::npos || equals == 0) {
        std::cerr << "NET SHARE: give NAME=PATH\n";
        return kFailed;
    }
    const kernel::Error error =
        kernel::shareDirectory(definition.substr(0, equals), definition.substr(equals + 1));
    if (failed(error))
        std::cerr << "NET SHARE: " << definition << ": " << kernel::describe(error) << '\n';
    return failed(error) ? kFailed : 0;
}

} // namespace

Words splitLine(std::string_view line)
{
    Words words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

void Processor::runFile(const std::string& path, const Words& arguments)
{
    const auto contents = kernel::readWholeFile(path);
    if (!contents) {
        std::cerr << path << ": " << kernel::describe(contents.error()) << '\n';
        errorLevel_ = kFailed;
        return;
    }
    const std::vector<std::string> lines = linesOf(*contents);
    for (size_t at = 0; at < lines.size() && !exited_; ++at) {
        std::string_view line = trimmed(lines[at]);
        if (line.starts_with('@'))
            line.remove_prefix(1);
        if (line.starts_with(':'))
            continue;
        Words words;
        // An argument that is not given leaves no empty word behind.
        for (const std::string& word : splitLine(line)) {
            std::string substituted = substitute(word, arguments);
            if (!substituted.empty() || substituted == word)
                words.push_back(std::move(substituted));
        }
        const std::string label = runCommand(words);
        if (label.empty())
            continue;
        const auto target = std::find_if(lines.begin(), lines.end(), [&](const std::string& candidate) {
            const std::string_view text = trimmed(candidate);
            return text.starts_with(':') && equalsIgnoringCase(trimmed(text.substr(1)), label);
        });
        if (target == lines.end()) {
            std::cerr << path << ": there is no label " << label << '\n';
            return;
        }
        at = static_cast<size_t>(target - lines.begin());
    }
}

void Processor::runWords(const Words& words)
{
    runCommand(words);
}

std::string Processor::runCommand(const Words& words)
{
    if (words.empty())
        return {};
    const std::string name = upper(words[0]);
    if (name == "REM")
        return {};
    if (name == "GOTO")
        return words.size() > 1 ? words[1] : std::string{};
    if (name == "IF") {
        size_t at = 1;
        const bool negated = words.size() > at && upper(words[at]) == "NOT";
        at += negated ? 1 : 0;
        if (words.size() < at + 3 || upper(words[at]) != "ERRORLEVEL") {
            std::cerr << "IF: only IF [NOT] ERRORLEVEL n command is known\n";
            errorLevel_ = kFailed;
            return {};
        }
        const int level = parseNumber<int>(words[at + 1]).value_or(0);
        if ((errorLevel_ >= level) != negated)
            return runCommand({words.begin() + static_cast<std::ptrdiff_t>(at + 2), words.end()});
        return {};
    }
    if (name == "EXIT") {
        if (words.size() > 1)
            errorLevel_ = parseNumber<int>(words[1]).value_or(errorLevel_);
        exited_ = true;
        return {};
    }
    if (name == "CALL") {
        runProgram({words.begin() + 1, words.end()});
        return {};
    }
    if (name == "START") {
        startProgram({words.begin() + 1, words.end()});
        return {};
    }
    runBuiltIn(name, words);
    return {};
}

void Processor::runBuiltIn(const std::string& name, const Words& words)
{
    const std::string argument = words.size() > 1 ? words[1] : std::string{};
    if (name == "ECHO") {
        const std::string setting = upper(argument);
        if (words.size() > 1 && setting != "ON" && setting != "OFF") {
            std::string text;
            for (size_t at = 1; at < words.size(); ++at)
                text.append(at > 1 ? " " : "").append(words[at]);
            std::cout << text << std::endl;
        }
    } else if (name == "MD" || name == "MKDIR") {
        const kernel::Error error = kernel::makeDirectories(argument);
        if (failed(error))
            std::cerr << "MD: " << argument << ": " << kernel::describe(error) << '\n';
        errorLevel_ = failed(error) ? kFailed : 0;
    } else if (name == "DEL" || name == "ERASE") {
        errorLevel_ = deleteMatching(argument);
    } else if (name == "COPY") {
        errorLevel_ = copyOne(words);
    } else if (name == "NET") {
        const std::string what = upper(argument);
        errorLevel_ = what == "SHARE" ? share(words) : 0;
    } else if (name == "STARTRDX" || name == "STOPRDX") {
        errorLevel_ = databaseServer(name);
    } else {
        runProgram(words);
    }
}

void Processor::runProgram(const Words& words)
{
    if (words.empty())
        return;
    const Words arguments{words.begin() + 1, words.end()};
    if (const auto file = findCommandFile(words[0])) {
        runFile(*file, arguments);
        return;
    }
    const auto ended = kernel::runAndWait(words[0], arguments);
    if (!ended) {
        reportNotRun(words[0], ended.error());
        return;
    }
    errorLevel_ = levelOf(*ended);
}

void Processor::startProgram(const Words& words)
{
    if (words.empty())
        return;
    Words arguments{words.begin() + 1, words.end()};
    std::string program = words[0];
    // A command file runs in a processor of its own.
    if (const auto file = findCommandFile(program)) {
        arguments.insert(arguments.begin(), *file);
        program = kProcessorProgram;
    }
    const auto started = kernel::startDetached(program, arguments);
    if (!started) {
        reportNotRun(words[0], started.error());
        return;
    }
    // A program that holds its start has ended by now, and says how its first work went.
    errorLevel_ = *started ? levelOf(**started) : 0;
}

void Processor::reportNotRun(const std::string& program, kernel::Error error)
{
    std::cerr << program << ": "
              << (error == kernel::Error::NotFound ? "there is no such program or command file"
                                                   : kernel::describe(error))
              << '\n';
    errorLevel_ = kNotFound;
}

} // namespace lumaris::cmd
