// The import task and the fax-reply task, on streams and replies made for them.
#include "interchange/groupware/tests/machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// The attributes go in as they stand, so the text must be empty or end with its own newline;
// otherwise ":image." would run on in the last attribute's line. With "Memo", "" and "D1.MDI" the
// result is ":document.\n:class.Memo\n:image.D1.MDI\n:edoc.\n".
std::string documentIndex(const std::string& className, const std::string& attributes,
                          const std::string& image)
{
    return ":document.\n:class." + className + "\n" + attributes + ":image." + image + "\n:edoc.\n";
}

class Import : public GroupwareMachine {};

TEST_F(Import, AFolderFillsTheDatabaseItsClassNamesAndATopLevelDocumentTheDefaultOne)
{
    const std::string image = document(1);
    // STREAM.LST names the folder index F1.INX and the document index D3.INX. D1 and D2 are
    // reached only through the folder's :folderitem lines, so their notes belong in the folder's
    // database, while D3 has no folder and falls to the default one.
    arrive("C0000000.CIF",
           {{"STREAM.LST", "F1.INX-\nD3.INX-\n"},
            {"F1.INX", ":folder.\n:class.MAIL\\X\n:folderitem.D1.INX\n:folderitem.D2.INX\n:efolder.\n"},
            {"D1.INX", documentIndex("Memo", ":attrcnt.1\n:attr.Owner.one\n", "D1.MDI")},
            {"D2.INX", documentIndex("Memo", ":attrcnt.1\n:attr.Owner.two\n", "D2.MDI")},
            {"D3.INX", documentIndex("Letter", ":attrcnt.1\n:attr.Some Field.x.y\n", "D3.MDI")},
            {"D1.MDI", image},
            {"D2.MDI", image},
            {"D3.MDI", image}});
    // The setting below spells this directory in small letters and the check at the end in
    // capitals; both have to lead to the same place.
    ASSERT_EQ(kernel::makeDirectories("C:\\SAVE"), kernel::Error::None);
    writeSettings(importSettings(1) + "IMPORTD_CIF_SAVE_DIR c:\\save\n");
    ASSERT_EQ(task("importd").exitCode, 0);

    const auto folder = notesOf("MAIL\\X");
    // This has to be an ASSERT, as begin() and rbegin() are dereferenced next. The map is sorted
    // by note id, so the two checks also hold that the folder items are imported in the order in
    // which the folder lists them.
    ASSERT_THAT(folder, SizeIs(2));
    EXPECT_THAT(texts(folder.begin()->second, "Owner"), ElementsAre("one"));
    EXPECT_THAT(texts(folder.rbegin()->second, "Owner"), ElementsAre("two"));
    const auto top = notesOf(kDefaultDatabase);
    ASSERT_THAT(top, SizeIs(1));
    EXPECT_THAT(texts(top.begin()->second, "Form"), ElementsAre("Letter"));
    // The blank in the attribute's name becomes an underscore in the item's name. Only the dot
    // after the name separates it from the value, so ":attr.Some Field.x.y" gives "x.y" and not
    // "x".
    EXPECT_THAT(texts(top.begin()->second, "Some_Field"), ElementsAre("x.y"));
    // D3.INX has no :note. part, so the item is not made at all, not even with an empty text.
    EXPECT_THAT(texts(top.begin()->second, "LM2_NOTES_FIELD"), ElementsAre("<none>"));
    const auto memos = notesOf(kMailbox);
    // Each imported document brings one fax memo: two from the folder and one from the top level.
    ASSERT_THAT(memos, SizeIs(3));
    // The memo carries the database and the id of its note, for example "MAIL\X 1" for id 1; a
    // reply finds its way back by this text.
    EXPECT_THAT(texts(memos.begin()->second, "VIRDFAX_REPLY_OPTION_FIELD"),
                ElementsAre("MAIL\\X " + std::to_string(folder.begin()->first)));
    EXPECT_THAT(names("C:\\SAVE"), ElementsAre("C0000000.CIF"));
    // The nested index files stay, as the parser's failure handling has it; all else is gone.
    EXPECT_THAT(names(kImportDirectory),
                ElementsAre("C0000000.log", "D0000001.INX", "D0000002.INX", "TMPIMPRT.PCX"));
}

TEST_F(Import, AStreamThatFailsIsSetAsideAndNeitherReachesOutsideNorFaxesAnotherDocumentsImage)
{
    const std::string image = document(1);
    arrive("C0000000.CIF", {{"STREAM.LST", "F1.INX-\n"},
                            {"F1.INX", ":folder.\n:class.. .\\..\\..\\X\n:folderitem.D1.INX\n:efolder.\n"},
                            {"D1.INX", documentIndex("Memo", "", "D1.MDI")},
                            {"D1.MDI", image}});
    // D1 is sound and D2 is not, so this stream fails only after one document has been imported
    // and faxed.
    arrive("C0000001.CIF", {{"STREAM.LST", "D1.INX-\nD2.INX-\n"},
                            {"D1.INX", documentIndex("Memo", "", "D1.MDI")},
                            {"D2.INX", documentIndex("Memo", "", "D2.MDI")},
                            {"D1.MDI", image},
                            {"D2.MDI", "no image at all"}});
    // A class too long for the field names no database, not the one of its first 31 characters.
    const std::string longClass = "MAIL\\" + std::string(27, 'L');
    // "MAIL\" and 27 letters make 32 characters, one more than are kept. The database of the first
    // 31 exists, so a class cut to that length would open it, and the note would show in the check
    // further down.
    ASSERT_EQ(gw::createDatabase(longClass.substr(0, 31)), gw::Status::Ok);
    arrive("C0000002.CIF", {{"STREAM.LST", "F1.INX-\n"},
                            {"F1.INX", ":folder.\n:class." + longClass + "\n:folderitem.D1.INX\n:efolder.\n"},
                            {"D1.INX", documentIndex("Memo", "", "D1.MDI")},
                            {"D1.MDI", image}});
    // Taken after the last arrive(), because document() and arrive() create directories of their
    // own in C:\. From here on a new entry there could only come from the task.
    const auto before = names("C:\\");
    writeSettings(importSettings(3));
    ASSERT_EQ(task("importd").exitCode, 0);

    const std::string log = logOf("importd");
    EXPECT_THAT(log, HasSubstr("Could not open the <. .\\..\\..\\X> database in Corvel"));
    EXPECT_THAT(log, HasSubstr("Error on CVBNoteAttachFile()"));
    EXPECT_THAT(log, HasSubstr("[3] loops completed.  Maximum processing loops reached."));
    // The first stream's nested index file stays, so the parser numbers the second one's from 2.
    EXPECT_THAT(log, HasSubstr("Error: Could not add <D0000003.MDI> to the image field."));
    // The second note stays although its image could not be attached: a failed stream does not
    // take back the notes it has already made.
    EXPECT_THAT(notesOf(kDefaultDatabase), SizeIs(2)) << "both notes of the second stream";
    EXPECT_THAT(log, HasSubstr("Could not open the <" + longClass + "> database in Corvel"));
    EXPECT_THAT(notesOf(longClass.substr(0, 31)), IsEmpty());
    EXPECT_THAT(notesOf(kMailbox), SizeIs(1)) << "the image that failed is not faxed as the one before";
    // The list is exact, so it also shows that no TMPIMPRT.PCX is left from the second stream's
    // first document.
    EXPECT_THAT(names(kImportDirectory),
                ElementsAre("C0000000.CIF.BAD", "C0000000.log", "C0000001.CIF.BAD", "C0000001.log",
                            "C0000002.CIF.BAD", "C0000002.log", "D0000001.INX", "D0000002.INX"));
    EXPECT_EQ(names("C:\\"), before);
}

class Replies : public GroupwareMachine {
protected:
    /// An imported note, and the reply to it as the gateway writes it, with the files given.
    gw::NoteId imported(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& from = "VIRD FAX", const std::string& option = {})
    {
        const gw::NoteId note = post(kDefaultDatabase, {.texts = {{"Owner", "x"}}});
        // An empty option points the reply at the note just posted, for example "IMPORTED 1". Any
        // other text is used as it stands, so a test can name a note or a database that cannot be
        // opened.
        const std::string reply =
            option.empty() ? std::string{kDefaultDatabase} + " " + std::to_string(note) : option;
        post(kReplies, {.form = "Reply",
                        .texts = {{"From", from},
                                  {"Body", "sent"},
                                  {"CIF_Import_Field_Marker", "trash"},
                                  {"VIRDFAX_REPLY_OPTION_FIELD", reply}},
                        .files = files});
        // The id is that of the imported note, not of the reply, because the tests look at what
        // the reply did to the note.
        return note;
    }
};

TEST_F(Replies, EachReplyOfACycleIsCopiedWhenItIsTheGatewaysAndWholeAndGoesEitherWay)
{
    // The five replies end in five ways: copied with both files, refused for the sender, refused
    // for want of a file, pointing at a note that is not there, and pointing at a database that
    // cannot be opened.
    const gw::NoteId twoFiles = imported({{"ONE.PCX", "1"}, {"..\\A&B", "2"}});
    const gw::NoteId stranger = imported({{"X.PCX", "3"}}, "Somebody");
    const gw::NoteId noFile = imported({});
    imported({{"Y.PCX", "4"}}, "VIRD FAX", "IMPORTED 999");
    imported({{"Z.PCX", "5"}}, "VIRD FAX", "..\\..\\IMPORTED 1");
    // One cycle has to be enough for all five replies.
    writeSettings(importSettings(1));
    ASSERT_EQ(task("replyd").exitCode, 0);

    // Replies that are refused leave the database just like the one that was copied.
    EXPECT_THAT(notesOf(kReplies), IsEmpty());
    const auto notes = notesOf(kDefaultDatabase);
    EXPECT_THAT(texts(notes.at(twoFiles), "Body"), ElementsAre("sent"));
    std::vector<std::pair<std::string, std::string>> files;
    // The items are walked by hand because texts() gives only the first item of a name, and this
    // note has two named $FILE.
    for (const StoredItem& item : notes.at(twoFiles))
        if (item.name == "$FILE")
            files.emplace_back(item.texts.front(), item.file);
    EXPECT_THAT(files, ElementsAre(std::pair{"ONE.PCX", "1"}, std::pair{"A&B", "2"}));
    for (const gw::NoteId unchanged : {stranger, noFile})
        EXPECT_THAT(notes.at(unchanged), SizeIs(2)) << "Form and Owner alone, for " << unchanged;
    const std::string log = logOf("replyd");
    EXPECT_THAT(log, HasSubstr("This is not a CIF IMPORT item.  Item will be deleted."));
    EXPECT_THAT(log, HasSubstr("Error finding attached item info."));
    EXPECT_THAT(log, HasSubstr("Could not open note.\n"));
    EXPECT_THAT(log, HasSubstr("Could not open note DB."));
    EXPECT_THAT(log, HasSubstr("Error getting note handle and DB handle from reply."));
    EXPECT_THAT(log, HasSubstr("VIRDFAX reply message was processed."));
    EXPECT_THAT(names(kImportDirectory), IsEmpty());
    // The recorded name "..\A&B", taken as a path from C:\IMPORT, would have made C:\A&B.
    EXPECT_THAT(names("C:\\"), Not(Contains("A&B")));
}

} // namespace
} // namespace lumaris::test
