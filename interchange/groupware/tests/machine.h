// A machine with a groupware server's data directory, its mailboxes and the working directories of the
// tasks, in which the tests run the tasks as programs.
#pragma once

#include "outside/groupware/storage.h"
#include "outside/imaging/samples/samples.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <algorithm>
#include <map>

namespace lumaris::test {

namespace gw = lumaris::groupware;

inline constexpr const char* kData = "C:\\GROUPWARE";
inline constexpr const char* kExportDirectory = "C:\\EXPORT";
inline constexpr const char* kImportDirectory = "C:\\IMPORT";
// The names from here on are databases, which show up as files below kData: EXPORT.BOX lies
// directly in it, Vexlo in its subdirectory MAIL.
inline constexpr const char* kMailbox = "mail.box";
inline constexpr const char* kExportMailbox = "EXPORT.BOX";
inline constexpr const char* kDefaultDatabase = "IMPORTED";
inline constexpr const char* kReplies = "MAIL\\Vexlo";

/// A note as the tests read it back: each item's name and its texts, or the recorded name of a file and
/// its bytes.
struct StoredItem {
    std::string name;
    // The item's type, read from the first two bytes of its stored value.
    u16 type = 0;
    // One entry for a text, one per entry for a text list, the recorded name for a file; empty for
    // an item of another type.
    std::vector<std::string> texts;
    std::string file;
};

class GroupwareMachine : public BaseMachine {
public:
    void SetUp() override
    {
        BaseMachine::SetUp();
        // The directories come before the databases, as these are created inside kData.
        for (const char* directory : {kData, kExportDirectory, kImportDirectory})
            ASSERT_EQ(kernel::makeDirectories(directory), kernel::Error::None);
        for (const char* database : {kMailbox, kExportMailbox, kDefaultDatabase, kReplies, "MAIL\\X"})
            ASSERT_EQ(gw::createDatabase(database), gw::Status::Ok);
        // A cycle every fifteen seconds of the machine's clock, which runs a hundred times as fast.
        kernel::testing::setClockSpeed(100);
    }

    // A path that cannot be translated is returned unchanged.
    static std::string host(const std::string& path) { return kernel::hostPath(path).valueOr(path); }
    static std::string in(const std::string& directory, const std::string& name)
    {
        return kernel::joinPath(directory, name);
    }

    // Each call replaces the whole file, so settings for two tasks have to be joined into one text
    // first. A failed ASSERT leaves only this function; the test itself goes on.
    static void writeSettings(const std::string& text)
    {
        ASSERT_EQ(kernel::writeWholeFile(in(kData, "svrtask.ini"), text), kernel::Error::None);
    }
    static std::string exportSettings(int loops)
    {
        // The last line needs its newline too: a setting at the end of the file without one is not
        // read, and exportSettings(1) + importSettings(1) would otherwise run together.
        return formatText("EXPORTD_CIF_DIR %s\nEXPORTD_CRVL_MAIL_ADDRESS %s\nEXPORTD_MAX_SERVER_LOOPS %d\n",
                          kExportDirectory, kExportMailbox, loops);
    }
    static std::string importSettings(int loops)
    {
        return formatText("IMPORTD_CIF_DIR %s\nIMPORTD_CRVL_DEF_IMPORT_DB %s\nIMPORTD_MAX_SERVER_LOOPS %d\n",
                          kImportDirectory, kDefaultDatabase, loops);
    }

    /// Runs a task in the data directory, where the server starts it, until it ends by itself.
    static Outcome task(const std::string& name) { return run(name, {}, {.directory = host(kData)}); }
    static std::string logOf(const std::string& task)
    {
        // A log that does not exist reads as "", so a HasSubstr check fails with a plain message.
        // The name is put in capitals: "importd" leads to LOG\IMPORTD.LOG.
        return kernel::readWholeFile(in(kData, "LOG\\" + upperAscii(task) + ".LOG")).valueOr("");
    }

    /// The names in a directory, sorted.
    static std::vector<std::string> names(const std::string& directory)
    {
        // A directory that cannot be listed gives no names, so a check for an empty one does not
        // prove that it exists.
        auto names = kernel::listDirectory(directory).valueOr({});
        // The order is by character code, capitals before small letters, and expected lists must
        // follow it: STATUS, mail.box, svrtask.ini.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string tiff(u32 number)
    {
        // The number picks the invoice, so two documents in one test can have different images.
        const auto pages = samples::invoice(number, 1).pages;
        const std::vector<u8> bytes = samples::toTiff(pages, Compression::Group4);
        // The length is passed along because the image may hold zero bytes, at which a plain C
        // string would end.
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    /// A page of a few stripes, small enough to convert often.
    static std::string smallTiff()
    {
        imaging::Raster page = imaging::Raster::blank({96, 64, 1});
        // Every eighth row is set over its full width: rows 0, 8 and so on to 56, which makes
        // eight lines in a page 64 rows high.
        for (u32 y = 0; y < page.shape.height; y += 8)
            for (u32 x = 0; x < page.shape.width; ++x)
                page.setPel(x, y, 1);
        const std::vector<u8> bytes = samples::toTiff(std::vector{page}, Compression::Group4);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    /// A MO:DCA document of one page, as the export task makes it.
    static std::string document(u32 number)
    {
        // The files have fixed names, so each call overwrites those of the one before; the result
        // is therefore handed back as bytes and not as a path.
        const std::string directory = "C:\\CONVERT";
        kernel::makeDirectories(directory);
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failure
        // the test is marked as failed but still gets whatever SCAN.MDI can be read, or "".
        EXPECT_EQ(kernel::writeWholeFile(in(directory, "SCAN.TIF"), tiff(number)), kernel::Error::None);
        EXPECT_EQ(run("CMDPROC", {"CONVIMG.CMD", "SCAN.TIF", "SCAN.MDI", "MO:DCA-P", "ON"},
                      {.directory = host(directory)})
                      .exitCode,
                  0);
        return kernel::readWholeFile(in(directory, "SCAN.MDI")).valueOr("");
    }

    /// Builds a stream of the files (list, index and image files by name) and puts it into the import
    /// directory.
    static void arrive(const std::string& stream, const std::map<std::string, std::string>& files)
    {
        // The files must include STREAM.LST, the list given to cxwrite. Files of earlier streams
        // stay in this directory until one of the same name replaces them.
        const std::string directory = "C:\\BUILD";
        kernel::makeDirectories(directory);
        for (const auto& [name, contents] : files)
            ASSERT_EQ(kernel::writeWholeFile(in(directory, name), contents), kernel::Error::None);
        const Outcome built = run("cxwrite", {"STREAM.LST", stream}, {.directory = host(directory)});
        ASSERT_EQ(built.exitCode, 0) << built.output;
        // The stream is built elsewhere and then moved, so it appears in the import directory in
        // one step and complete.
        ASSERT_EQ(kernel::renameFile(in(directory, stream), in(kImportDirectory, stream)),
                  kernel::Error::None);
    }

    struct Mail {
        // An empty form posts a note without any Form item.
        std::string form = "Memo";
        std::vector<std::pair<std::string, std::string>> texts;
        // These become the entries of one text list, LM2_NOTES_FIELD, in this order.
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> files; ///< recorded name and bytes
    };

    // Returns the id of the new note, which tests use to find it again in notesOf() or to name it
    // in a reply. The checks are EXPECTs because the function returns a value.
    static gw::NoteId post(const std::string& database, const Mail& mail)
    {
        gw::DbHandle db = nullptr;
        EXPECT_EQ(gw::CVBDbOpen(database, &db), gw::Status::Ok);
        gw::NoteHandle note = nullptr;
        gw::CVBNoteCreate(db, &note);
        if (!mail.form.empty())
            gw::CVBItemSetText(note, "Form", mail.form);
        for (const auto& [name, value] : mail.texts)
            gw::CVBItemSetText(note, name, value);
        for (const std::string& line : mail.lines)
            gw::CVBItemAppendText(note, "LM2_NOTES_FIELD", line);
        for (const auto& [name, bytes] : mail.files) {
            // The bytes go through a file with a fixed, harmless name, while the recorded name is
            // passed separately. So a test can record a name such as "..\A&B" without making a
            // file there.
            const std::string staged = in(kData, "STAGED.BIN");
            EXPECT_EQ(kernel::writeWholeFile(staged, bytes), kernel::Error::None);
            EXPECT_EQ(gw::CVBNoteAttachFile(note, "$FILE", staged, name), gw::Status::Ok);
            kernel::deleteFile(staged);
        }
        EXPECT_EQ(gw::CVBNoteUpdate(note, 0), gw::Status::Ok);
        u32 id = 0;
        // The id is read through the note's handle and so has to be fetched before the note is
        // closed.
        gw::CVBNoteGetInfo(note, gw::kNoteInfoId, &id);
        gw::CVBNoteClose(note);
        gw::CVBDbClose(db);
        return id;
    }

    /// Every note of a database by its id.
    static std::map<gw::NoteId, std::vector<StoredItem>> notesOf(const std::string& database)
    {
        std::map<gw::NoteId, std::vector<StoredItem>> notes;
        gw::DbHandle db = nullptr;
        // A database that cannot be opened reads like an empty one. A test that expects no notes
        // proves something only if the database is known to exist.
        if (gw::failed(gw::CVBDbOpen(database, &db)))
            return notes;
        for (const gw::NoteId id : gw::noteIds(db)) {
            gw::NoteHandle note = nullptr;
            // Tests call this while tasks run, so a note can vanish between the listing and this
            // call. It is skipped before notes[id] is touched and so leaves no empty entry in the
            // map.
            if (gw::failed(gw::CVBNoteOpen(db, id, 0, &note)))
                continue;
            gw::CVBItemScan(
                note,
                [](std::string_view name, std::span<const u8> value, void* items) {
                    // The first two bytes are the type, low byte first: 00 05 gives 0x0500, or
                    // 1280. The rest is the item's data.
                    StoredItem item{std::string{name}, static_cast<u16>(value[0] | value[1] << 8), {}, {}};
                    const std::string data{value.begin() + 2, value.end()};
                    if (item.type == gw::kTypeText)
                        item.texts = {data};
                    if (item.type == gw::kTypeFile) {
                        // Offsets count from behind the type. Bytes 6 and 7 hold the length of the
                        // recorded name, the name begins at 36 and the file's bytes follow it: for
                        // TMPIMPRT.PCX the length is 12, the name fills 36 to 47 and the contents
                        // start at 48. The casts keep a byte above 127 from turning negative.
                        const size_t length = static_cast<u8>(data[6]) | static_cast<u8>(data[7]) << 8;
                        item.texts = {data.substr(36, length)};
                        item.file = data.substr(36 + length);
                    }
                    static_cast<std::vector<StoredItem>*>(items)->push_back(std::move(item));
                    return gw::Status::Ok;
                },
                &notes[id]);
            // Text lists are read in a second pass, entry by entry through the note's handle, so
            // this has to come before the note is closed.
            for (StoredItem& item : notes[id])
                if (item.type == gw::kTypeTextList)
                    for (u16 i = 0, count = gw::CVBItemTextCount(note, item.name); i < count; ++i) {
                        char entry[gw::kTextEntryBufferSize];
                        const u16 length = gw::CVBItemGetTextEntry(note, item.name, i, entry, sizeof entry);
                        item.texts.emplace_back(entry, length);
                    }
            gw::CVBNoteClose(note);
        }
        gw::CVBDbClose(db);
        return notes;
    }

    /// The texts of the first item of that name, or "<none>".
    static std::vector<std::string> texts(const std::vector<StoredItem>& note, std::string_view name)
    {
        for (const StoredItem& item : note)
            if (item.name == name)
                return item.texts;
        return {"<none>"};
    }
};

} // namespace lumaris::test
