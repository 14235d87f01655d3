/*
 * Lets the user pick a source document from two lists and turns the choice into a path. The state
 * is the SourceChooser that the caller passes: startChooser settles the directory,
 * refillDirectories lists directories, sources and drives and goes on to refillFiles, which ends
 * by showing the selected file. chooserNotice feeds the user's choices back into the same chain.
 * The handle stored with a list item tells what kind of item it is. makeDocumentPath has to run
 * before dropTemporaryFile, which deletes what documentPath names.
 */
#include "codeddata/input/chooser.h"

#include "codeddata/utility/text.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"

#include <algorithm>

namespace lumaris::coded::input {
namespace {

win::ListBox listOf(win::Window dialog, u16 id)
{
    return win::ListBox{dialog.child(id)};
}

std::string bracketed(std::string_view name)
{
    return "[" + std::string{name} + "]";
}

// A root is "C:" with 2 characters or "C:\" with 3; "C:\A" has 4 and is none. The size is tested
// before directory[1] is read, so an empty text is never indexed.
bool isDriveRoot(std::string_view directory)
{
    return directory.size() <= 3 && directory.size() >= 2 && directory[1] == ':';
}

// kPathBuffer counts the closing NUL, so 259 characters fit and 260 do not.
bool fits(std::string_view text)
{
    return text.size() < kPathBuffer;
}

/// The entries of the directory that match one of the patterns, each once, in the order of their names.
std::vector<kernel::DirectoryEntry> searchDirectory(std::string_view directory, std::string_view patterns,
                                                    u16 mask)
{
    std::vector<kernel::DirectoryEntry> found;
    for (std::string_view pattern : splitText(patterns.empty() ? "*" : patterns, ';')) {
        auto search = kernel::FileSearch::begin(kernel::joinPath(directory, pattern), mask);
        // A pattern whose search cannot begin is passed over and the others still count; if none
        // can begin, the result is empty.
        if (!search)
            continue;
        for (auto entry = search->next(); entry; entry = search->next()) {
            // Patterns may overlap: with "*.txt;*.t*" both searches find a.txt, and this test
            // keeps the second hit out.
            const bool seen = std::ranges::any_of(
                found, [&](const kernel::DirectoryEntry& known) { return known.name == entry->name; });
            if (!seen)
                found.push_back(std::move(*entry));
        }
    }
    return found;
}

// Looks only at the first `offered` sources, so a type that the class may not use gives null, as
// an unknown one does. `offered` must not exceed the size of the span.
const PseudoSource* pseudoSource(const SourceChooser& chooser, u16 type)
{
    for (const PseudoSource& source : chooser.pseudoSources.first(chooser.offered))
        if (source.type == type)
            return &source;
    return nullptr;
}

/// The offered pseudo sources that are there now, at the top of the list, and the drives at its end.
void addSourcesAndDrives(const SourceChooser& chooser, win::Window dialog)
{
    const win::ListBox list = listOf(dialog, chooser.directoryList);
    int top = 0;
    for (const PseudoSource& source : chooser.pseudoSources.first(chooser.offered)) {
        std::string unused;
        // `top` moves on only for a source that passes its test, so the listed ones keep their
        // table order in rows 0, 1 and so on, above the directories already inserted. The type
        // becomes the item's handle, which chooserNotice reads back.
        if (source.handler(SourceMode::Test, source.data, dialog, chooser.fileList, unused) == 0)
            list.insert(source.text, top++, source.type);
    }
    for (const char drive : kernel::driveLetters())
        list.insert(std::string{"[-"} + drive + "-]", win::ItemList::kAtEnd, kDriveItem);
}

/// The name that the file list shows for an entry, or nothing when the class's kind leaves it out.
std::optional<std::string> shownName(const ClassEntry* entry, const kernel::DirectoryEntry& found)
{
    const bool directory = found.status.isDirectory();
    if (!entry)
        return directory ? bracketed(found.name) : found.name;
    switch (entry->packing) {
    case PackingKind::File:
        return directory ? std::nullopt : std::optional{found.name};
    case PackingKind::Name:
        // The cut is at the first dot: REPORT.OLD.TXT gives REPORT here and OLD.TXT under
        // Extension.
        return directory ? std::nullopt : std::optional{found.name.substr(0, found.name.find('.'))};
    case PackingKind::Extension: {
        if (directory)
            return std::nullopt;
        const size_t dot = found.name.find('.');
        // A file without a dot is still listed, with an empty text, because only nullopt leaves an
        // entry out.
        return dot == std::string::npos ? std::string{} : found.name.substr(dot + 1);
    }
    case PackingKind::Directory:
    case PackingKind::Tree:
        return directory ? std::optional{bracketed(found.name)} : std::nullopt;
    }
    return std::nullopt;
}

void showFileSelection(SourceChooser& chooser, win::Window dialog)
{
    const win::ListBox list = listOf(dialog, chooser.fileList);
    const int selected = list.selected();
    std::string text = selected == win::ItemList::kNone ? std::string{} : list.itemText(selected);
    // Only items marked as directories lose their brackets: "[DATA]" becomes DATA, while a file
    // whose name begins with a bracket stays whole.
    if (selected != win::ItemList::kNone && list.itemHandle(selected).as<int>() == kDirectoryItem &&
        text.size() >= 2 && text.front() == '[')
        text = text.substr(1, text.size() - 2);
    chooser.fileName = text;
    dialog.child(chooser.fileText).setText(upperText(text));
}

/// What a directory-list item stands for: a directory or a drive as a full name, a pseudo source as its text.
std::string candidateOf(const SourceChooser& chooser, const win::ListBox& list, int index)
{
    const std::string text = list.itemText(index);
    const int handle = list.itemHandle(index).as<int>();
    // Under C:\WORK, "[DATA]" gives C:\WORK\DATA. "[..]" gives a path that ends in "..", which
    // chooserNotice resolves through fullPath.
    if (handle == kDirectoryItem && text.size() >= 2)
        return kernel::joinPath(chooser.currentDirectory, text.substr(1, text.size() - 2));
    // Drives are listed as "[-D-]", so the letter is at index 2 and the result is D:\.
    if (handle == kDriveItem && text.size() >= 3)
        return std::string{text[2]} + ":\\";
    return text;
}

} // namespace

void startChooser(SourceChooser& chooser, win::Window dialog)
{
    const std::string given = dialog.child(chooser.directoryText).text();
    // An empty text stands for the process's current directory; a name that cannot be resolved
    // falls back to C:\.
    const auto full = given.empty() ? kernel::currentDirectory() : kernel::fullPath(given);
    chooser.currentDirectory = full ? *full : std::string{"C:\\"};
    chooser.sourceType = kRealDirectory;
    dialog.child(chooser.directoryText).setText(upperText(chooser.currentDirectory));
    refillDirectories(chooser, dialog);
}

void refillDirectories(SourceChooser& chooser, win::Window dialog)
{
    const win::ListBox list = listOf(dialog, chooser.directoryList);
    list.removeAll();
    // Under a pseudo source only sources and drives are listed, and entering a drive leads back to
    // real directories.
    if (!isPseudoSource(chooser)) {
        const bool root = isDriveRoot(chooser.currentDirectory);
        const std::string patterns = chooser.directoryPatterns.empty() ? "*" : chooser.directoryPatterns;
        // The directory attribute is added whatever directoryMask holds. Files that the search may
        // also return are dropped below, as is ".." in a root, which has no parent.
        for (const kernel::DirectoryEntry& found : searchDirectory(
                 chooser.currentDirectory, patterns, chooser.directoryMask | kernel::kAttributeDirectory)) {
            if (!found.status.isDirectory() || found.name == "." || (found.name == ".." && root))
                continue;
            list.insert(bracketed(found.name), win::ItemList::kAscending, kDirectoryItem);
        }
    }
    addSourcesAndDrives(chooser, dialog);
    list.select(0);
    refillFiles(chooser, dialog);
}

void refillFiles(SourceChooser& chooser, win::Window dialog)
{
    const win::ListBox list = listOf(dialog, chooser.fileList);
    list.removeAll();
    if (isPseudoSource(chooser)) {
        if (const PseudoSource* source = pseudoSource(chooser, chooser.sourceType)) {
            std::string unused;
            (void)source->handler(SourceMode::Fill, source->data, dialog, chooser.fileList, unused);
        }
    } else {
        for (const kernel::DirectoryEntry& found :
             searchDirectory(chooser.currentDirectory, chooser.filePatterns, chooser.fileMask)) {
            if (found.name == "." || found.name == "..")
                continue;
            const auto shown = shownName(chooser.filterClass, found);
            if (!shown)
                continue;
            list.insert(*shown, win::ItemList::kAscending,
                        found.status.isDirectory() ? kDirectoryItem : kFileItem);
        }
    }
    // The file text and fileName follow the new selection at once, and both become empty if
    // nothing is selected.
    list.select(0);
    showFileSelection(chooser, dialog);
}

void chooserNotice(SourceChooser& chooser, win::Window dialog, u16 listId, bool entered)
{
    if (listId == chooser.fileList) {
        showFileSelection(chooser, dialog);
        return;
    }
    const win::ListBox list = listOf(dialog, chooser.directoryList);
    const int index = list.selected();
    if (index == win::ItemList::kNone)
        return;
    // The text and the handle are read now because refillDirectories empties the list.
    const std::string candidate = candidateOf(chooser, list, index);
    const int handle = list.itemHandle(index).as<int>();
    // A mere selection only previews the name; currentDirectory and sourceType change on Enter
    // alone.
    if (!entered) {
        dialog.child(chooser.directoryText).setText(upperText(candidate));
        return;
    }
    if (handle == kDirectoryItem || handle == kDriveItem) {
        const auto full = kernel::fullPath(candidate);
        if (!full)
            return;
        chooser.currentDirectory = *full;
        chooser.sourceType = kRealDirectory;
        dialog.child(chooser.directoryText).setText(upperText(chooser.currentDirectory));
    } else {
        // currentDirectory stays as it was, so the program can return to it when a class does not
        // allow the source.
        chooser.sourceType = static_cast<u16>(handle);
        if (fits(candidate))
            dialog.child(chooser.directoryText).setText(upperText(candidate));
    }
    refillDirectories(chooser, dialog);
}

int makeDocumentPath(SourceChooser& chooser, win::Window dialog)
{
    if (!isPseudoSource(chooser)) {
        std::string path = chooser.currentDirectory;
        if (!path.empty() && path.back() != '\\')
            path += '\\';
        path += chooser.fileName;
        chooser.documentPath = fits(path) ? path : std::string{};
        return 0;
    }
    const PseudoSource* source = pseudoSource(chooser, chooser.sourceType);
    if (!source)
        return kNotAvailable;
    // The handler gets the file text in documentPath and puts the new file's name there.
    chooser.documentPath = dialog.child(chooser.fileText).text();
    const int code =
        source->handler(SourceMode::Write, source->data, dialog, chooser.fileList, chooser.documentPath);
    if (code != 0)
        chooser.documentPath.clear();
    return code;
}

void dropTemporaryFile(SourceChooser& chooser, win::Window dialog)
{
    // With a real directory documentPath names the user's own file, which must not be deleted. An
    // empty path means that there is nothing to delete, so a second call does nothing.
    if (!isPseudoSource(chooser) || chooser.documentPath.empty())
        return;
    if (const PseudoSource* source = pseudoSource(chooser, chooser.sourceType))
        (void)source->handler(SourceMode::Delete, source->data, dialog, chooser.fileList,
                              chooser.documentPath);
    chooser.documentPath.clear();
}

} // namespace lumaris::coded::input
