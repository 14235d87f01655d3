/*
 * Builds a small sample office in a fresh database and offers short calls to make and inspect
 * items in it. openOffice() must come first: it writes the user's settings, creates the database,
 * logs on as the system and defines classes, settings, users and workbaskets in one transaction,
 * then logs on as the administrator. The ids gathered in Office are what tests pass to the item
 * calls. A step that fails throws with the name of what was being made.
 */
#include "tests/support/desktop_machine.h"

#include "desktop/common/item_scopes.h"
#include "desktop/forms/form_field.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/country.h"
#include "platform/kernel/text.h"
#include "store/types.h"

namespace lumaris::test {
namespace {

using oim::AttrType;
using profile::Name;

void require(bool done, std::string_view what)
{
    if (!done)
        throw std::runtime_error{"the sample office: " + std::string{what} + " failed"};
}

// The text is cut so that the other overload completes it: "the logon" with code 5 reads "the
// sample office: the logon, with code 5, failed".
void require(Code code, std::string_view what)
{
    require(code == Code::Ok, std::string{what} + ", with code " + std::to_string(toNumber(code)) + ",");
}

// The key's own text names the entry in the error if the write fails.
void set(const profile::Path& section, const profile::Path& key, const auto& value)
{
    require(profile::write(section, key, value), key.text());
}

// The limits travel as text and the length as a number, which is given for text attributes alone.
// SOURCE with 9 and 1 gets length 9 and limits "9" and "1"; COPIES with 99 and 1 gets length 0 and
// limits "99" and "1". An attribute without limits sends "0" for both.
oim::AttrId defineAttribute(const std::string& name, AttrType type, FieldType field, u16 maximum = 0,
                            u16 minimum = 0)
{
    LmsStatus status;
    oim::AttrId id = 0;
    const u16 length = type == AttrType::Text ? maximum : 0;
    require(oim::defineAttribute(
                {name, type, length, toNumber(field), std::to_string(maximum), std::to_string(minimum)}, id,
                &status),
            name);
    return id;
}

/// The first attribute is the key.
oim::ClassId defineClass(const std::string& name, const std::string& code,
                         const std::vector<oim::AttrId>& attrs)
{
    LmsStatus status;
    oim::ClassId id = 0;
    // A class without attributes, such as "New folder", has key 0, because front() must not be
    // called on an empty list.
    const oim::AttrId key = attrs.empty() ? 0 : attrs.front();
    require(oim::defineClass({.name = name,
                              .shortName = code,
                              .attrs = attrs,
                              .keyAttr = key,
                              .storageGroup = kDefaultStorageGroup},
                             id, &status),
            name);
    return id;
}

// With no users given, the basket is defined with an empty user list.
ItemId defineWorkbasket(const std::string& name, const std::vector<u16>& users = {})
{
    LmsStatus status;
    ItemId id;
    require(oim::defineWorkbasket({.name = name, .storageGroup = kDefaultStorageGroup, .users = users}, id,
                                  &status),
            name);
    return id;
}

// Attributes come before classes, as a class is defined from their ids, and the order within a
// class matters because its first attribute becomes the key. The special classes are then entered
// in the profile by number, so the numbers must already be known.
void defineClasses(Office& office)
{
    office.source = defineAttribute("SOURCE", AttrType::Text, FieldType::Other, 9, 1);
    // This id is not kept in Office; the profile entry at the end of the function records it for
    // the personal list's class.
    const oim::AttrId listName = defineAttribute("LIST NAME", AttrType::Text, FieldType::Other, 64, 1);
    office.number = defineAttribute("NUMBER", AttrType::Text, FieldType::Extended, 12, 1);
    office.supplier = defineAttribute("SUPPLIER", AttrType::Text, FieldType::Extended, 30, 1);
    office.amount = defineAttribute("AMOUNT", AttrType::Real, FieldType::Real);
    office.copies = defineAttribute("COPIES", AttrType::Integer, FieldType::Integer, 99, 1);
    office.due = defineAttribute("DUE", AttrType::Date, FieldType::Date);
    office.received = defineAttribute("RECEIVED", AttrType::Time, FieldType::Time);

    office.pendingClass = defineClass("Unindexed", "NEW", {office.source});
    office.blockedClass = defineClass("New folder", "FOLDER", {});
    office.resultClass = defineClass("Search result", "RESULT", {});
    office.spareClass = defineClass("Personal list", "PERSONAL", {listName});
    office.invoice = defineClass(
        "INVOICE", "INV",
        {office.number, office.supplier, office.amount, office.copies, office.due, office.received});
    // The letter reuses the invoice's SUPPLIER and DUE, so one attribute id serves both classes;
    // its key is the supplier, while the invoice's is the number.
    office.letter = defineClass("LETTER", "LET", {office.supplier, office.due});

    set(Name::SpecialClasses, Name::ClassLabel, "Index class");
    set(Name::SpecialClasses, Name::PendingClass, office.pendingClass);
    set(Name::SpecialClasses, Name::BlockedClass, office.blockedClass);
    set(Name::SpecialClasses, Name::ResultClass, office.resultClass);
    set(Name::SpecialClasses, Name::SpareClass, office.spareClass);
    set(profile::classSection(office.spareClass), Name::PersonalNameAttr, listName);
}

void writeSettings()
{
    set(Name::Logon, Name::AttemptLimit, 0);
    set(Name::Logon, Name::SeveralMachines, 1);
    set(Name::Logon, Name::AllowedOnServer, 1);
    set(Name::Counters, Name::NextUser, kClerk + 1);
    set(Name::Documents, Name::FreeNotes, 0);
    set(Name::Documents, Name::PageEditing, 0);
    set(Name::Documents, Name::ContentClass, 1);
    set(Name::Documents, Name::Compression, 1);

    // The count is taken from the characters themselves, so the two entries cannot disagree: the
    // ten digits are stored with a count of 10. The count is in bytes, which equals characters
    // because BytesPerCharacter is 1.
    const auto setCharacters = [](Name key, Name countKey, std::string_view characters) {
        set(Name::Characters, key, characters);
        set(Name::Characters, countKey, static_cast<i32>(characters.size()));
    };
    set(Name::Characters, Name::BytesPerCharacter, 1);
    setCharacters(Name::Letters, Name::LetterCount, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    setCharacters(Name::Digits, Name::DigitCount, "0123456789");
    setCharacters(Name::Extras, Name::ExtraCount, " .,:;-_/&'()#+%");
}

// Users are defined before the inbox that lists the administrator, and the workbaskets before the
// workflow that runs through them.
void definePeopleAndWork(Office& office)
{
    LmsStatus status;
    require(oim::defineUser({"ADMIN", kPassword, true, "Personal list"}, kAdmin, &status), "ADMIN");
    require(oim::defineUser({"CLERK", kPassword, false, "Personal list"}, kClerk, &status), "CLERK");

    office.inbox = defineWorkbasket("ADMIN Inbox", {kAdmin});
    office.checking = defineWorkbasket("Checking");
    office.payment = defineWorkbasket("Payment");

    // The order is the order of the workflow: checking, then payment. The array is a named local
    // so that it outlives the call that reads it.
    const std::array steps{office.checking, office.payment};
    oim::WorkflowInfo workflow{.workbaskets = steps};
    copyText(workflow.szName, "Invoices");
    oim::Reply reply;
    require(reply.call(OIMCREATEWORKFLOW, workflow), "the workflow");
    // The new workflow's number is in the reply, so it is read before `reply` goes away.
    office.workflow = reply.aux();
}

ItemId makeItem(oim::ItemType type, oim::ClassId classId, const Values& values)
{
    // The entries hold pointers into the strings of `values`, which must stay unchanged until the
    // call returns.
    std::vector<oim::AttrValue> given;
    for (const auto& [attribute, value] : values)
        given.push_back({attribute, value.c_str()});
    oim::Reply reply;
    require(reply.call(OIMCREATEITEM, type, classId, given), "making an item");
    return reply.id();
}

} // namespace

// The steps depend on one another: the logon needs the database, the definitions need the logon,
// and the administrator's logon needs the user that the definitions create.
Office openOffice()
{
    require(LibProfileWriteSel(ProfileSelector::User, kDesktopApplication, kDesktopPathKey,
                               std::string{kProductDirectory} + '\\'),
            "the path");
    require(LibProfileWriteSel(ProfileSelector::User, "SH_ControlPanel", "LogoDisplayTime", "0"),
            "the logo time");
    setNational("s2359", "PM");
    require(!failed(oim::writeInitialSettings()), "the settings");

    oim::Reply reply;
    LmsStatus status;
    require(reply.call(OIMCREATEDB, oim::kDefaultDatabase, "C:"), "creating the database");
    require(oim::logOn(oim::Role::Desktop, oim::kLogonShared, &status), "the system's logon");

    Office office;
    // Covers the definitions up to the commit. If one of them throws, the commit is not reached.
    Transaction transaction{reply};
    defineClasses(office);
    writeSettings();
    definePeopleAndWork(office);
    require(transaction.commit(reply), "the commit");
    logOnAs(kAdmin);
    return office;
}

// The logon name is looked up in the profile by user number, so the user must have been defined
// already. An unknown number yields an empty name, and a logon that is refused throws. The
// administrator gets one more right than other users.
void logOnAs(u16 userNumber)
{
    const std::string userId = profile::read(profile::userSection(userNumber), Name::LogonId).value_or("");
    const u16 flags = oim::kLogonShared | (userNumber == kAdmin ? oim::kLogonMayCheckInAll : 0);
    oim::Reply reply;
    require(reply.call(OIMLOGON, oim::kDefaultDatabase, oim::kSystemName, userId.c_str(),
                       std::to_string(userNumber).c_str(), flags),
            "the logon");
}

ItemId makeDocument(oim::ClassId classId, const Values& values)
{
    return makeItem(oim::ItemType::Document, classId, values);
}

ItemId makeFolder(oim::ClassId classId, const Values& values)
{
    return makeItem(oim::ItemType::Folder, classId, values);
}

void addToWorkbasket(const ItemId& workbasket, const ItemId& item)
{
    require(oim::Reply{}.call(OIMADDWORKBASKETITEM, workbasket, item, i16{0}, oim::Confirmed::Yes),
            "adding to a workbasket");
}

// Gives the values keyed by attribute id. An attribute without a value is left out, so a test must
// look for a missing key and not for an empty text.
Values storedValues(const ItemId& item)
{
    oim::Reply reply;
    require(reply.call(OIMITEMSNAPSHOT, item), "the snapshot");
    Values values;
    for (const oim::SnapshotAttr& attr : reply.as<oim::ItemSnapshot>()->attrs) {
        if (attr.pszValue)
            values[attr.usAttrId] = attr.pszValue;
    }
    return values;
}

ItemId workbasketOf(const ItemId& item)
{
    oim::Reply reply;
    require(reply.call(OIMGETITEMXREF, item, oim::XrefKind::Workbasket), "asking for the workbasket");
    return reply.id();
}

void setNational(std::string_view key, std::string_view value)
{
    require(LibProfileWriteSel(ProfileSelector::User, kernel::kNationalApplication, key, value), key);
}

} // namespace lumaris::test
