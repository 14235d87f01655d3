#include "outside/groupware/storage.h"

#include "outside/sqlite/database.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace lumaris::groupware {

struct Database {
    std::string path;
    sqlite::Database sql;
};

struct Item {
    std::string name;
    std::vector<u8> value; ///< the type word, then the data
};

struct Note {
    DbHandle db = nullptr;
    NoteId id = 0; ///< 0 until its first update
    std::vector<Item> items;
};

struct Formula {
    std::string item; ///< the item that @IsAvailable asks for, folded
};

namespace {

constexpr std::string_view kDirectoryVariable = "GROUPWARE_DIRECTORY";
constexpr std::string_view kDefaultDirectory = "C:\\GROUPWARE";
constexpr std::string_view kAvailableFunction = "@IsAvailable(";

// Whether a note has an item is a lookup in the index, so a search of many notes reads none of them.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE IF NOT EXISTS items (
    note INTEGER NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    place INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (note, place));
CREATE INDEX IF NOT EXISTS items_by_name ON items (folded, note);
)";

/// A path below the data directory: no drive, no root, no "..", no empty part.
bool staysInside(std::string_view path)
{
    if (path.empty() || path.find(':') != std::string_view::npos || path.front() == '\\' ||
        path.front() == '/')
        return false;
    std::string normal{path};
    std::replace(normal.begin(), normal.end(), '/', '\\');
    return std::ranges::none_of(splitText(normal, '\\'), [](std::string_view part) {
        return part.empty() || part == "." || part == "..";
    });
}

std::optional<std::string> hostFileOf(std::string_view path)
{
    if (!staysInside(path))
        return std::nullopt;
    auto host = kernel::hostPath(kernel::joinPath(dataDirectory(), path));
    if (!host)
        return std::nullopt;
    return *host;
}

u16 typeOf(const Item& item)
{
    return item.value.size() < 2 ? 0 : static_cast<u16>(item.value[0] | item.value[1] << 8);
}

void putWord(std::vector<u8>& bytes, size_t at, u32 value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<u8>(value >> (8 * i));
}

u32 wordAt(std::span<const u8> bytes, size_t at, size_t width)
{
    u32 value = 0;
    for (size_t i = 0; i < width && at + i < bytes.size(); ++i)
        value |= static_cast<u32>(bytes[at + i]) << (8 * i);
    return value;
}

std::vector<u8> typed(u16 type, std::string_view data)
{
    std::vector<u8> value(2);
    putWord(value, 0, type, 2);
    value.insert(value.end(), data.begin(), data.end());
    return value;
}

std::vector<std::string> entriesOf(const Item& item)
{
    const std::span<const u8> value{item.value};
    if (typeOf(item) == kTypeText)
        return {std::string{value.begin() + 2, value.end()}};
    if (typeOf(item) != kTypeTextList)
        return {};
    std::vector<std::string> entries;
    size_t at = 4;
    for (u32 count = wordAt(value, 2, 2); count > 0 && at + 2 <= value.size(); --count) {
        const size_t length = std::min<size_t>(wordAt(value, at, 2), value.size() - at - 2);
        entries.emplace_back(value.begin() + static_cast<long>(at) + 2,
                             value.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    return entries;
}

Status listValue(const std::vector<std::string>& entries, std::vector<u8>& value)
{
    if (entries.size() > 0xFFFF)
        return Status::ItemTooLarge;
    value = typed(kTypeTextList, {});
    value.resize(4);
    putWord(value, 2, static_cast<u32>(entries.size()), 2);
    for (const std::string& entry : entries) {
        if (entry.size() > 0xFFFF)
            return Status::ItemTooLarge;
        const size_t at = value.size();
        value.resize(at + 2);
        putWord(value, at, static_cast<u32>(entry.size()), 2);
        value.insert(value.end(), entry.begin(), entry.end());
    }
    return Status::Ok;
}

Item* findItem(NoteHandle note, std::string_view name, size_t from = 0)
{
    for (size_t i = from; i < note->items.size(); ++i)
        if (equalsIgnoringCase(note->items[i].name, name))
            return &note->items[i];
    return nullptr;
}

u16 copyOut(std::string_view text, char* buffer, u16 size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const size_t length = std::min<size_t>(text.size(), size - 1U);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<u16>(length);
}

Status describe(ItemBlock* item, u16* type, ItemBlock* value, u32* length, NoteHandle note, size_t index)
{
    const Item& found = note->items[index];
    const ItemBlock block{note, static_cast<u32>(index)};
    if (item)
        *item = block;
    if (value)
        *value = block;
    if (type)
        *type = typeOf(found);
    if (length)
        *length = static_cast<u32>(found.value.size());
    return Status::Ok;
}

template <typename Work>
Status guarded(Work work)
{
    try {
        return work();
    } catch (const sqlite::Error&) {
        return Status::WriteFailed;
    }
}

} // namespace

std::string dataDirectory()
{
    const auto configured = kernel::environmentVariable(kDirectoryVariable);
    return configured && !configured->empty() ? *configured : std::string{kDefaultDirectory};
}

Status createDatabase(std::string_view path)
{
    if (!staysInside(path))
        return Status::BadPath;
    const std::string full = kernel::joinPath(dataDirectory(), path);
    if (failed(kernel::makeDirectories(std::string{kernel::directoryOf(full)})))
        return Status::WriteFailed;
    const auto host = kernel::hostPath(full);
    if (!host)
        return Status::WriteFailed;
    return guarded([&] {
        sqlite::Database{*host, sqlite::OpenMode::CreateIfMissing}.execute(kSchema);
        return Status::Ok;
    });
}

std::vector<NoteId> noteIds(DbHandle db)
{
    try {
        return db->sql.column<NoteId>("SELECT id FROM notes ORDER BY id");
    } catch (const sqlite::Error&) {
        return {};
    }
}

Status CVBDbOpen(std::string_view path, DbHandle* db)
{
    const auto host = hostFileOf(path);
    if (!host || !kernel::pathExists(kernel::pathFromHost(*host)))
        return Status::BadPath;
    return guarded([&] {
        *db = new Database{std::string{path}, sqlite::Database{*host, sqlite::OpenMode::Existing}};
        return Status::Ok;
    });
}

Status CVBDbClose(DbHandle db)
{
    delete db;
    return Status::Ok;
}

Status CVBDbGetPath(DbHandle db, std::string* path)
{
    *path = db->path;
    return Status::Ok;
}

Status CVBNoteCreate(DbHandle db, NoteHandle* note)
{
    *note = new Note{db, 0, {}};
    return Status::Ok;
}

Status CVBNoteOpen(DbHandle db, NoteId id, u16 /*flags*/, NoteHandle* note)
{
    return guarded([&] {
        if (!db->sql.exists("SELECT 1 FROM notes WHERE id = ?", id))
            return Status::NoNote;
        auto opened = std::make_unique<Note>(Note{db, id, {}});
        for (auto rows = db->sql.query("SELECT name, value FROM items WHERE note = ? ORDER BY place", id);
             rows.next();)
            opened->items.push_back({rows.text(0), rows.blob(1)});
        *note = opened.release();
        return Status::Ok;
    });
}

Status CVBNoteClose(NoteHandle note)
{
    delete note;
    return Status::Ok;
}

Status CVBNoteUpdate(NoteHandle note, u16 /*flags*/)
{
    sqlite::Database& sql = note->db->sql;
    return guarded([&] {
        sqlite::Transaction transaction{sql};
        NoteId id = note->id;
        if (id == 0)
            id = *sql.value<NoteId>("INSERT INTO notes DEFAULT VALUES RETURNING id");
        else if (!sql.exists("SELECT 1 FROM notes WHERE id = ?", id))
            return Status::NoNote;
        sql.run("DELETE FROM items WHERE note = ?", id);
        for (size_t place = 0; place < note->items.size(); ++place) {
            const Item& item = note->items[place];
            sql.run("INSERT INTO items (note, place, name, folded, value) VALUES (?, ?, ?, ?, ?)", id, place,
                    item.name, upperAscii(item.name), std::span<const u8>{item.value});
        }
        transaction.commit();
        note->id = id;
        return Status::Ok;
    });
}

Status CVBNoteDelete(DbHandle db, NoteId id, u16 /*flags*/)
{
    return guarded([&] {
        sqlite::Transaction transaction{db->sql};
        db->sql.run("DELETE FROM items WHERE note = ?", id);
        const bool deleted = db->sql.run("DELETE FROM notes WHERE id = ?", id) > 0;
        transaction.commit();
        return deleted ? Status::Ok : Status::NoNote;
    });
}

Status CVBNoteGetInfo(NoteHandle note, u16 what, u32* value)
{
    if (what != kNoteInfoId || note->id == 0)
        return Status::NoNote;
    *value = note->id;
    return Status::Ok;
}

Status CVBFormulaCompile(std::string_view formula, FormulaHandle* compiled)
{
    if (!formula.starts_with(kAvailableFunction) || !formula.ends_with(")"))
        return Status::BadFormula;
    const std::string_view name =
        formula.substr(kAvailableFunction.size(), formula.size() - kAvailableFunction.size() - 1);
    if (name.empty() || name.find_first_of("() ") != std::string_view::npos)
        return Status::BadFormula;
    *compiled = new Formula{upperAscii(name)};
    return Status::Ok;
}

Status CVBSearch(DbHandle db, FormulaHandle formula, SearchAction action, void* parameter)
{
    std::vector<SearchMatch> matches;
    const Status read = guarded([&] {
        for (auto rows =
                 db->sql.query("SELECT id, EXISTS (SELECT 1 FROM items WHERE folded = ? AND note = id) "
                               "FROM notes ORDER BY id",
                               formula->item);
             rows.next();)
            matches.push_back({static_cast<NoteId>(rows.integer(0)), static_cast<u16>(rows.integer(1))});
        return Status::Ok;
    });
    if (failed(read))
        return read;
    for (const SearchMatch& match : matches)
        if (const Status answer = action(parameter, match); failed(answer))
            return answer;
    return Status::Ok;
}

Status CVBItemScan(NoteHandle note, ScanAction action, void* parameter)
{
    for (size_t i = 0; i < note->items.size(); ++i)
        if (const Status answer = action(note->items[i].name, note->items[i].value, parameter);
            failed(answer))
            return answer;
    return Status::Ok;
}

Status CVBItemInfo(NoteHandle note, std::string_view name, ItemBlock* item, u16* type, ItemBlock* value,
                   u32* length)
{
    const Item* found = findItem(note, name);
    if (!found)
        return Status::NoItem;
    return describe(item, type, value, length, note, static_cast<size_t>(found - note->items.data()));
}

Status CVBItemInfoNext(NoteHandle note, ItemBlock previous, std::string_view name, ItemBlock* item, u16* type,
                       ItemBlock* value, u32* length)
{
    const Item* found = findItem(note, name, previous.index + 1U);
    if (!found)
        return Status::NoItem;
    return describe(item, type, value, length, note, static_cast<size_t>(found - note->items.data()));
}

u16 CVBItemGetText(NoteHandle note, std::string_view name, char* buffer, u16 size)
{
    return CVBItemGetTextEntry(note, name, 0, buffer, size);
}

u16 CVBItemTextCount(NoteHandle note, std::string_view name)
{
    const Item* found = findItem(note, name);
    return found ? static_cast<u16>(entriesOf(*found).size()) : 0;
}

u16 CVBItemGetTextEntry(NoteHandle note, std::string_view name, u16 entry, char* buffer, u16 size)
{
    const Item* found = findItem(note, name);
    if (!found)
        return copyOut({}, buffer, size);
    const auto entries = entriesOf(*found);
    return copyOut(entry < entries.size() ? std::string_view{entries[entry]} : std::string_view{}, buffer,
                   size);
}

Status CVBItemSetText(NoteHandle note, std::string_view name, std::string_view text)
{
    std::erase_if(note->items, [&](const Item& item) { return equalsIgnoringCase(item.name, name); });
    note->items.push_back({std::string{name}, typed(kTypeText, text)});
    return Status::Ok;
}

Status CVBItemAppendText(NoteHandle note, std::string_view name, std::string_view text)
{
    Item* found = findItem(note, name);
    if (!found) {
        note->items.push_back({std::string{name}, {}});
        found = &note->items.back();
    }
    auto entries = entriesOf(*found);
    entries.emplace_back(text);
    return listValue(entries, found->value);
}

Status CVBItemCopy(NoteHandle target, ItemBlock item)
{
    if (item.note == nullptr || item.index >= item.note->items.size())
        return Status::NoItem;
    target->items.push_back(item.note->items[item.index]);
    return Status::Ok;
}

Status CVBNoteAttachFile(NoteHandle note, std::string_view itemName, std::string_view path,
                         std::string_view recordedName)
{
    const auto contents = kernel::readWholeFile(path);
    if (!contents)
        return Status::NoFile;
    if (recordedName.size() > 0xFFFF || contents->size() > 0xFFFF'FFFFU - kFileNameAt - recordedName.size())
        return Status::ItemTooLarge;
    std::vector<u8> value(kFileNameAt);
    putWord(value, 0, kTypeFile, 2);
    putWord(value, kFileSizeAt, static_cast<u32>(contents->size()), 4);
    putWord(value, kFileNameLengthAt, static_cast<u32>(recordedName.size()), 2);
    value.insert(value.end(), recordedName.begin(), recordedName.end());
    value.insert(value.end(), contents->begin(), contents->end());
    note->items.push_back({std::string{itemName}, std::move(value)});
    return Status::Ok;
}

Status CVBNoteExtractFile(NoteHandle note, ItemBlock item, std::string_view path)
{
    if (item.note != note || item.index >= note->items.size())
        return Status::NoItem;
    const std::span<const u8> value{note->items[item.index].value};
    if (wordAt(value, 0, 2) != kTypeFile || value.size() < kFileNameAt)
        return Status::NoItem;
    const size_t start = kFileNameAt + wordAt(value, kFileNameLengthAt, 2);
    if (start > value.size() || value.size() - start != wordAt(value, kFileSizeAt, 4))
        return Status::NoItem;
    const std::string_view bytes{reinterpret_cast<const char*>(value.data()) + start, value.size() - start};
    return failed(kernel::writeWholeFile(path, bytes)) ? Status::WriteFailed : Status::Ok;
}

const u8* GwHandleLock(ItemBlock value)
{
    if (value.note == nullptr || value.index >= value.note->items.size())
        return nullptr;
    return value.note->items[value.index].value.data();
}

void GwHandleUnlock(ItemBlock /*value*/) {}

void GwHandleFree(FormulaHandle formula)
{
    delete formula;
}

} // namespace lumaris::groupware
