// How the installation tools read and write their text files. They read at most 79 characters at a
// time, as a line buffer of 80 bytes holds, so a longer line is handled as several pieces, each tested and
// copied by itself. Compiled into each tool (target lumaris-setup-lines).
#pragma once

#include "platform/kernel/error.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::setup {

inline constexpr size_t kLinePiece = 79;

/// The pieces of a file, each with its LF when it has one. Nothing when it cannot be read.
std::optional<std::vector<std::string>> readPieces(std::string_view path);

/// A new file that is written as a whole when it is closed. A file that cannot be created says so on
/// standard error.
class NewTextFile {
public:
    explicit NewTextFile(std::string path) : path_(std::move(path)) {}

    /// Ends the line with LF, after ending an unterminated piece before it.
    void line(std::string_view text)
    {
        if (!text_.empty() && text_.back() != '\n')
            text_ += '\n';
        text_.append(text).append("\n");
    }
    /// A piece as it was read: an unterminated one gets its line end first when more follows.
    void piece(std::string_view text) { text_.append(text); }

    /// Writes the file; false after saying why.
    bool close();

private:
    std::string path_;
    std::string text_;
};

/// Prints "Not enough arguments", as each tool does when it is given too few.
int notEnoughArguments();

/// The code with which a tool refuses to work.
inline constexpr int kRefused = 1;

} // namespace lumaris::setup
