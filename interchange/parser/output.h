// What cxread makes of a parsed stream in its directory: the names from the transformation file, the
// index files of folders and documents, the folder items and the list file. One thread.
#pragma once

#include "interchange/parser/parse.h"

#include <map>
#include <set>
#include <string>

namespace lumaris::interchange {

/// The names in the current directory, known from one listing and from those that this run makes.
class TakenNames {
public:
    TakenNames();
    bool has(std::string_view name) const;
    void add(std::string_view name);

private:
    std::set<std::string, std::less<>> names_;
};

/// Makes each image file exclusively, under the first free D%7.7d.MDI whose index name is free too.
class ImageFiles : public ImageStore {
public:
    explicit ImageFiles(TakenNames& taken) : taken_(taken) {}

    std::optional<std::string> begin() override;
    bool write(Bytes piece) override;
    bool finish() override;
    void discard() override;

private:
    TakenNames& taken_;
    u32 number_ = 1;
    std::string name_;
    std::optional<kernel::File> file_;
};

/// Names the attributes of folders of the classes that the file lists for the stream's source.
void applyTransformation(ParsedStream& parsed, const std::string& path, const Trace& trace);
void nameFolders(ParsedStream& parsed, TakenNames& taken);

/// Writes the index files and the list file. Each file is written whole or removed, and a folder's
/// items and the list name only index files that were written, so no line leads to a file that is
/// missing or cut. A folder's file is written once its items are known, after those of the folders inside.
class IndexOutput {
public:
    IndexOutput(const ParsedStream& parsed, const Trace& trace) : parsed_(parsed), trace_(trace) {}

    /// Each answers whether every file that it was to write is whole.
    bool writeIndexFiles();
    bool writeFolderItems();
    bool writeList(const std::string& path);

private:
    struct FolderFile {
        std::string head;
        std::vector<std::string> items; ///< index files
        bool isClosed = false;
    };

    const ParsedStream& parsed_;
    const Trace& trace_;
    std::set<std::string, std::less<>> written_;
    std::map<std::string, FolderFile, std::less<>> folders_;
    bool isStopped_ = false; ///< after a file that could not be written
};

/// A folder's index file, or a document's: its file name with INX for its last three characters.
std::string indexFileOf(const Unit& unit);

} // namespace lumaris::interchange
