// The command processor: runs command files and single lines for the begin files, the set-up and the
// image conversion. It knows only the commands that those use. Names of commands ignore case.
//
//     @  ECHO [ON|OFF|text]  REM  CALL file [args]  EXIT [code]  START program [args]
//     IF [NOT] ERRORLEVEL n command  GOTO label  :label  MD dir  DEL pattern
//     NET SHARE name=path  NET ACCESS ...  STARTRDX  STOPRDX
//
// Any other first word names a program or a command file, and the line returns when it has ended. START
// returns once the program runs, except for one that holds its start (such as the administration
// program, which returns when the services answer), so the next line can rely on it. A failing line
// does not end the file.
#pragma once

#include "platform/kernel/error.h"

#include <string>
#include <vector>

namespace lumaris::cmd {

using Words = std::vector<std::string>;

/// The words of a line: split at blanks, with double quotes keeping blanks inside a word. Nothing for
/// an empty line.
Words splitLine(std::string_view line);

class Processor {
public:
    /// The last program's exit code, which IF ERRORLEVEL tests and the processor ends with.
    int errorLevel() const { return errorLevel_; }

    /// Reads the whole file first, since a program that it runs may replace it. `arguments` are %1 to %9.
    void runFile(const std::string& path, const Words& arguments);
    /// Words already split: each stays one word.
    void runWords(const Words& words);

private:
    /// Answers the label to go to, or nothing.
    std::string runCommand(const Words& words);
    void runProgram(const Words& words);
    void startProgram(const Words& words);
    void reportNotRun(const std::string& program, kernel::Error error);
    void runBuiltIn(const std::string& name, const Words& words);

    int errorLevel_ = 0;
    bool exited_ = false;
};

} // namespace lumaris::cmd
