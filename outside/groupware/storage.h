// The groupware server's storage library: databases of notes below the server's data directory, as the
// tasks that bridge to the folder application use them.
//
// A database is a file below the data directory, named by a relative path whose case does not count.
// A note keeps its items in order, several of one name included. Each value is a 2-byte type word and
// its data. Notes in memory belong to one thread; databases are shared by the processes of the machine,
// and each update and deletion is durable before it returns.
#pragma once

#include "platform/kernel/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::groupware {

/// 0 is success.
enum class Status : u16 {
    Ok = 0,
    BadPath = 1,      ///< a database path with a drive, a root or "..", or no such database
    NoNote = 2,       ///< no note of that id
    NoItem = 3,       ///< no item of that name
    NotText = 4,      ///< an item that holds no text
    BadFormula = 5,   ///< a formula that the library does not know
    NoFile = 6,       ///< a file to attach that cannot be read
    WriteFailed = 7,  ///< a file or a database that could not be written
    SearchEnded = 8,  ///< unused by the library; an action may answer it to end a search
    ItemTooLarge = 9, ///< a value beyond what a type word and a 32-bit length can hold
};

constexpr bool failed(Status status)
{
    return status != Status::Ok;
}

/// Type words. Text has no terminator and is as long as its value.
inline constexpr u16 kTypeText = 1280;
inline constexpr u16 kTypeTextList = 1281; ///< a count word, then a length word and the text of each entry
inline constexpr u16 kTypeFile = 1536;     ///< see attachedFileValue()
inline constexpr u16 kTypeRichText = 1;    ///< kept and copied as bytes

/// Where a file value keeps what the tasks read in it, counted from the type word.
inline constexpr size_t kFileFlagsAt = 2; ///< 0 for a file that is attached whole
inline constexpr size_t kFileSizeAt = 4;
inline constexpr size_t kFileNameLengthAt = 8;
inline constexpr size_t kFileNameAt = 38;

/// The buffers of the text calls, their terminator included.
inline constexpr size_t kTextBufferSize = 132;
inline constexpr size_t kTextEntryBufferSize = 200;

struct Database;
struct Note;
struct Formula;
using DbHandle = Database*;
using NoteHandle = Note*;
using FormulaHandle = Formula*;
using NoteId = u32;

/// An item of an open note, which also names its value block. Valid while the note is open and its
/// items are not changed.
struct ItemBlock {
    NoteHandle note = nullptr;
    u32 index = 0;
};

struct SearchMatch {
    NoteId id = 0;
    u16 matches = 0; ///< 1 when the note fits the formula
};

using SearchAction = Status (*)(void* parameter, const SearchMatch& match);
/// The value is the type word and its data.
using ScanAction = Status (*)(std::string_view name, std::span<const u8> value, void* parameter);

/// The server's data directory, as a drive path: the machine's GROUPWARE_DIRECTORY, by default C:\GROUPWARE.
std::string dataDirectory();
/// Makes an empty database, and the directories above it; a database that exists stays. For the server.
Status createDatabase(std::string_view path);
/// The notes of a database, in id order. For the tools.
std::vector<NoteId> noteIds(DbHandle db);

Status CVBDbOpen(std::string_view path, DbHandle* db);
Status CVBDbClose(DbHandle db);
/// The path relative to the data directory, as it was opened.
Status CVBDbGetPath(DbHandle db, std::string* path);

Status CVBNoteCreate(DbHandle db, NoteHandle* note);
Status CVBNoteOpen(DbHandle db, NoteId id, u16 flags, NoteHandle* note);
Status CVBNoteClose(NoteHandle note);
Status CVBNoteUpdate(NoteHandle note, u16 flags);
Status CVBNoteDelete(DbHandle db, NoteId id, u16 flags);
inline constexpr u16 kNoteInfoId = 1;
Status CVBNoteGetInfo(NoteHandle note, u16 what, u32* value);

/// Knows `@IsAvailable(name)` alone.
Status CVBFormulaCompile(std::string_view formula, FormulaHandle* compiled);
/// Takes the note ids when it starts and calls the action for each in id order; the action may delete
/// any note. A nonzero answer ends the search with it.
Status CVBSearch(DbHandle db, FormulaHandle formula, SearchAction action, void* parameter);

Status CVBItemScan(NoteHandle note, ScanAction action, void* parameter);
Status CVBItemInfo(NoteHandle note, std::string_view name, ItemBlock* item, u16* type, ItemBlock* value,
                   u32* length);
Status CVBItemInfoNext(NoteHandle note, ItemBlock previous, std::string_view name, ItemBlock* item, u16* type,
                       ItemBlock* value, u32* length);
/// At most size - 1 characters and a NUL; answers their count, 0 when there is no text. A text list gives
/// its first entry.
u16 CVBItemGetText(NoteHandle note, std::string_view name, char* buffer, u16 size);
u16 CVBItemTextCount(NoteHandle note, std::string_view name);
u16 CVBItemGetTextEntry(NoteHandle note, std::string_view name, u16 entry, char* buffer, u16 size);
/// Replaces every item of that name with one text item.
Status CVBItemSetText(NoteHandle note, std::string_view name, std::string_view text);
/// Appends an entry to the text list of that name, which a text item becomes.
Status CVBItemAppendText(NoteHandle note, std::string_view name, std::string_view text);
Status CVBItemCopy(NoteHandle target, ItemBlock item);

/// Copies the file's bytes into a new "$FILE" item now.
Status CVBNoteAttachFile(NoteHandle note, std::string_view itemName, std::string_view path,
                         std::string_view recordedName);
/// Writes the attached file whole at `path`, or leaves nothing there.
Status CVBNoteExtractFile(NoteHandle note, ItemBlock item, std::string_view path);

/// Owners of an open database and of a note in memory, which close them by scope.
struct OpenDb {
    DbHandle handle = nullptr;
    OpenDb() = default;
    OpenDb(const OpenDb&) = delete;
    OpenDb& operator=(const OpenDb&) = delete;
    ~OpenDb() { CVBDbClose(handle); }
};
struct OpenNote {
    NoteHandle handle = nullptr;
    OpenNote() = default;
    OpenNote(const OpenNote&) = delete;
    OpenNote& operator=(const OpenNote&) = delete;
    ~OpenNote() { CVBNoteClose(handle); }
};

/// The value block: the type word and its data, for its length.
const u8* GwHandleLock(ItemBlock value);
void GwHandleUnlock(ItemBlock value);
void GwHandleFree(FormulaHandle formula);

} // namespace lumaris::groupware
