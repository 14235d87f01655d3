// GWTOOL: posts, lists, shows and extracts the notes of a groupware database, for a person and for tests.
//
//     GWTOOL post DB FORM [NAME=VALUE]... [--line TEXT]... [--attach FILE]...
//     GWTOOL list DB
//     GWTOOL show DB ID
//     GWTOOL extract DB ID DIRECTORY
#include "outside/groupware/storage.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>
#include <memory>

namespace lumaris::groupware {
namespace {

// Turns one command line into calls on the storage library and prints plain lines. run matches the
// first word and the number of words against kCommands, so each command can index its fixed
// arguments unchecked. Every command opens the database that its second word names; show and
// extract share onNote, which also opens the note and keeps both open while the command works.
// Only post changes a database, with a single update after all its words are taken.
constexpr std::string_view kUsage =
    R"(Usage: GWTOOL post DB FORM [NAME=VALUE]... [--line TEXT]... [--attach FILE]...
       GWTOOL list DB
       GWTOOL show DB ID
       GWTOOL extract DB ID DIRECTORY

DB is a database's path below the groupware server's data directory, such as mail.box or MAIL\Vexlo.
post makes a note of that form: each NAME=VALUE a text item, each --line an entry of LM2_NOTES_FIELD,
each --attach a file attached as $FILE. It prints the new note's id.
)";

constexpr std::string_view kLineOption = "--line";
constexpr std::string_view kAttachOption = "--attach";
constexpr std::string_view kNotesItem = "LM2_NOTES_FIELD";
constexpr std::string_view kFileItem = "$FILE";
constexpr std::string_view kFormItem = "Form";

// The aliases built on these deleters hide, inside this unnamed namespace, the OpenDb and OpenNote
// structs of storage.h. Those cannot be copied or moved, while a unique_ptr can be returned from
// openDb and openNote. A null pointer never reaches the deleter.
struct CloseDb {
    void operator()(Database* db) const { CVBDbClose(db); }
};
struct CloseNote {
    void operator()(Note* note) const { CVBNoteClose(note); }
};
using OpenDb = std::unique_ptr<Database, CloseDb>;
using OpenNote = std::unique_ptr<Note, CloseNote>;

int complain(std::string_view subject, std::string_view problem)
{
    std::cerr << "GWTOOL: " << subject << ": " << problem << '\n';
    return kernel::kExitFailure;
}

OpenDb openDb(std::string_view path)
{
    DbHandle db = nullptr;
    return OpenDb{failed(CVBDbOpen(path, &db)) ? nullptr : db};
}

OpenNote openNote(DbHandle db, std::string_view idText)
{
    NoteHandle note = nullptr;
    const auto id = parseNumber<NoteId>(idText);
    // The test of id comes first, since text that gives no number leaves nothing to dereference. A
    // bad number and an unknown id both end as null.
    return OpenNote{!id || failed(CVBNoteOpen(db, *id, 0, &note)) ? nullptr : note};
}

constexpr std::string_view kNoDatabase = "there is no such database below the data directory";

int post(const kernel::Arguments& arguments)
{
    const OpenDb db = openDb(arguments[1]);
    if (!db)
        return complain(arguments[1], kNoDatabase);
    NoteHandle created = nullptr;
    CVBNoteCreate(db.get(), &created);
    // Declared after db, so that leaving the scope closes the note before its database, on the
    // early returns too.
    const OpenNote note{created};
    // Set before the other words are read, so a later Form=Memo replaces the form given here.
    CVBItemSetText(note.get(), kFormItem, arguments[2]);
    for (size_t i = 3; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool takesValue = word == kLineOption || word == kAttachOption;
        // Keeps the ++i below inside the arguments: with four words and --line as the last, i is 3
        // and 3 + 1 equals 4, so the command stops here.
        if (takesValue && i + 1 == arguments.size())
            return complain(word, "needs a value");
        Status status = Status::Ok;
        if (word == kLineOption) {
            status = CVBItemAppendText(note.get(), kNotesItem, arguments[++i]);
        } else if (word == kAttachOption) {
            const std::string& file = arguments[++i];
            status = CVBNoteAttachFile(note.get(), kFileItem, file, kernel::fileNameOf(file));
            // Answered here and not at the common check below, so that the message names the file
            // instead of the option word.
            if (failed(status))
                return complain(file, "cannot be read");
        } else if (const size_t equals = word.find('='); equals != std::string::npos && equals > 0) {
            // Cut at the first equals sign: A=B=C sets item A to B=C, and A= sets an empty text. A
            // word that begins with the sign has no name and gets the usage text. Setting
            // replaces, so the last of several words with one name counts.
            status =
                CVBItemSetText(note.get(), std::string_view{word}.substr(0, equals), word.substr(equals + 1));
        } else {
            std::cerr << kUsage;
            return kernel::kExitBadUsage;
        }
        if (failed(status))
            return complain(word, "cannot be put into the note");
    }
    // Up to here the words have changed only the note in memory; an earlier return adds none of
    // them to the database.
    if (failed(CVBNoteUpdate(note.get(), 0)))
        return complain(arguments[1], "the note could not be written");
    u32 id = 0;
    CVBNoteGetInfo(note.get(), kNoteInfoId, &id);
    std::cout << id << '\n';
    return kernel::kExitSuccess;
}

int list(const kernel::Arguments& arguments)
{
    const OpenDb db = openDb(arguments[1]);
    if (!db)
        return complain(arguments[1], kNoDatabase);
    for (const NoteId id : noteIds(db.get())) {
        // Another process may delete a note after the ids were taken; its line then shows the id
        // with an empty form.
        const OpenNote note = openNote(db.get(), std::to_string(id));
        char form[kTextBufferSize] = {};
        if (note)
            CVBItemGetText(note.get(), kFormItem, form, kTextBufferSize);
        std::cout << id << ' ' << form << '\n';
    }
    return kernel::kExitSuccess;
}

std::string quoted(std::string_view text)
{
    std::string shown = "\"";
    for (const char c : text)
        shown += c == '\n' ? std::string{"\\n"} : c == '"' ? std::string{"\\\""} : std::string{c};
    return shown + "\"";
}

// The parameter must be the note being scanned, because the entries of a text list are asked for
// again by item name.
Status showItem(std::string_view name, std::span<const u8> value, void* parameter)
{
    const NoteHandle note = static_cast<NoteHandle>(parameter);
    // Low byte first: the bytes 00 05 give 1280, a text. A value too short for a type word counts
    // as type 0.
    const u16 type = value.size() < 2 ? 0 : static_cast<u16>(value[0] | value[1] << 8);
    const std::string_view data{reinterpret_cast<const char*>(value.data()) + 2,
                                value.size() < 2 ? 0 : value.size() - 2};
    std::cout << name << ' ' << type << ' ';
    if (type == kTypeText) {
        std::cout << quoted(data);
    } else if (type == kTypeTextList) {
        const u16 count = CVBItemTextCount(note, name);
        for (u16 i = 0; i < count; ++i) {
            char entry[kTextEntryBufferSize];
            const u16 length = CVBItemGetTextEntry(note, name, i, entry, kTextEntryBufferSize);
            std::cout << (i == 0 ? "" : " ") << quoted({entry, length});
        }
    } else if (type == kTypeFile && value.size() >= kFileNameAt) {
        const size_t nameLength =
            static_cast<size_t>(value[kFileNameLengthAt] | value[kFileNameLengthAt + 1] << 8);
        // The recorded length is cut to what the value holds. For a 150-byte value with a name of
        // 8, the name takes bytes 38 to 45 and 104 bytes are reported.
        const size_t shown = std::min(nameLength, value.size() - kFileNameAt);
        std::cout << quoted({reinterpret_cast<const char*>(value.data()) + kFileNameAt, shown}) << ' '
                  << value.size() - kFileNameAt - shown << " bytes";
    } else {
        std::cout << data.size() << " bytes";
    }
    std::cout << '\n';
    return Status::Ok;
}

/// Runs the command on the note that DB and ID name.
int onNote(const kernel::Arguments& arguments, int (*command)(NoteHandle note, const kernel::Arguments&))
{
    const OpenDb db = openDb(arguments[1]);
    if (!db)
        return complain(arguments[1], kNoDatabase);
    const OpenNote note = openNote(db.get(), arguments[2]);
    if (!note)
        return complain(arguments[2], "there is no such note");
    return command(note.get(), arguments);
}

int showNote(NoteHandle note, const kernel::Arguments& /*arguments*/)
{
    CVBItemScan(note, showItem, note);
    return kernel::kExitSuccess;
}

int extractFiles(NoteHandle note, const kernel::Arguments& arguments)
{
    ItemBlock item;
    ItemBlock value;
    u16 type = 0;
    u32 length = 0;
    // The item goes in by value as the previous position and comes back as the next, so one
    // variable walks the list. A note without attached files prints nothing and succeeds.
    for (Status found = CVBItemInfo(note, kFileItem, &item, &type, &value, &length); !failed(found);
         found = CVBItemInfoNext(note, item, kFileItem, &item, &type, &value, &length)) {
        const u8* bytes = GwHandleLock(value);
        const size_t nameLength =
            static_cast<size_t>(bytes[kFileNameLengthAt] | bytes[kFileNameLengthAt + 1] << 8);
        // Only the last part of the recorded name, so that no name leads outside the directory.
        std::string name{kernel::fileNameOf({reinterpret_cast<const char*>(bytes) + kFileNameAt,
                                             std::min<size_t>(nameLength, length - kFileNameAt)})};
        // The name is a copy by now, so nothing below needs the locked bytes.
        GwHandleUnlock(value);
        if (name.empty() || name == "." || name == "..")
            name = "ATTACHMENT";
        const std::string target = kernel::joinPath(arguments[3], name);
        if (failed(CVBNoteExtractFile(note, item, target)))
            return complain(target, "cannot be written");
        std::cout << target << '\n';
    }
    return kernel::kExitSuccess;
}

int show(const kernel::Arguments& arguments)
{
    return onNote(arguments, showNote);
}

int extract(const kernel::Arguments& arguments)
{
    return onNote(arguments, extractFiles);
}

struct Command {
    std::string_view name;
    // Both counts include the command word itself: "show DB ID" is 3.
    size_t leastArguments;
    size_t mostArguments;
    int (*run)(const kernel::Arguments&);
};

constexpr size_t kAny = 1'000'000;
constexpr Command kCommands[] = {
    {"post", 3, kAny, post},
    {"list", 2, 2, list},
    {"show", 3, 3, show},
    {"extract", 4, 4, extract},
};

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << kUsage;
        return kernel::kExitSuccess;
    }
    // A known command with a wrong number of words matches no row and ends at the usage text, as
    // an unknown one does.
    for (const Command& command : kCommands)
        if (!arguments.empty() && arguments[0] == command.name &&
            arguments.size() >= command.leastArguments && arguments.size() <= command.mostArguments)
            return command.run(arguments);
    std::cerr << kUsage;
    return kernel::kExitBadUsage;
}

} // namespace
} // namespace lumaris::groupware

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::groupware::run);
}
