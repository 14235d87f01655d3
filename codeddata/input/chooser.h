// The input program's source chooser: two lists and two texts of its main dialog that pick a drive, a
// directory and a file, or a pseudo source (the clipboard's text, a host terminal's screen) that becomes a
// temporary text file just before the document is stored. Used on the dialog's thread.
#pragma once

#include "codeddata/library/profile.h"
#include "platform/window/window.h"

#include <span>
#include <string>

namespace lumaris::coded::input {

enum class SourceMode : u16 { Test = 0, Fill = 1, Write = 2, Delete = 3 };

/// What a pseudo-source handler answers when its source cannot be had now.
inline constexpr int kNotAvailable = -1;

/// Answers 0, kNotAvailable or a system code. In Write mode `path` receives the new file's name; in
/// Delete mode it names the file.
using SourceHandler = int (*)(SourceMode mode, u32 data, win::Window dialog, u16 fileList, std::string& path);

struct PseudoSource {
    u16 type;
    std::string_view text;
    SourceHandler handler;
    u32 data;
};

enum SourceType : u16 { kRealDirectory = 0, kClipboardSource = 16, kTerminalSource = 17 };

/// The handles of list items.
inline constexpr int kDriveItem = 1;
inline constexpr int kDirectoryItem = 2;
inline constexpr int kFileItem = 1;

/// The longest path that the chooser's buffers take, with its NUL.
inline constexpr size_t kPathBuffer = 260;

struct SourceChooser {
    u16 directoryText = 0;
    u16 directoryList = 0;
    std::string directoryPatterns; ///< empty: "*"
    u16 directoryMask = 0;
    std::string currentDirectory;
    u16 fileText = 0;
    u16 fileList = 0;
    std::string filePatterns; ///< separated by ';'
    u16 fileMask = 0;
    std::string fileName;
    const ClassEntry* filterClass = nullptr; ///< the packing kind that the file list shows; null: all
    u16 sourceType = kRealDirectory;
    std::string documentPath;
    std::span<const PseudoSource> pseudoSources;
    u16 offered = 0; ///< how many of the pseudo sources the class may use
};

/// The template that each dialog starts from, with the clipboard and the terminal as pseudo sources.
SourceChooser chooserTemplate();

void startChooser(SourceChooser& chooser, win::Window dialog);
void refillDirectories(SourceChooser& chooser, win::Window dialog);
void refillFiles(SourceChooser& chooser, win::Window dialog);
/// A selection or an Enter in either list.
void chooserNotice(SourceChooser& chooser, win::Window dialog, u16 list, bool entered);
/// Writes the temporary file of a pseudo source. 0, or the handler's code with the path emptied.
int makeDocumentPath(SourceChooser& chooser, win::Window dialog);
/// Deletes the temporary file of a pseudo source, if any.
void dropTemporaryFile(SourceChooser& chooser, win::Window dialog);
/// Whether the current source is a pseudo source.
inline bool isPseudoSource(const SourceChooser& chooser)
{
    return chooser.sourceType != kRealDirectory;
}

} // namespace lumaris::coded::input
