#include "setup/first-time/definitions.h"

#include "access/content_class.h"
#include "desktop/common/error_box.h"
#include "outside/desktop-common/profile_names.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "setup/first-time/definition_files.h"
#include "setup/first-time/texts.h"
#include "store/definitions.h"
#include "store/records.h"

namespace lumaris::setup {
namespace {

using oim::AttrType;
using profile::Name;

/// The field types that a form gives the built-in attributes.
constexpr u16 kBuiltInTextField = 7;
constexpr u16 kDateField = 5;
constexpr u16 kTimeField = 6;

void check(Code code, const std::string& what, u32 chain)
{
    if (code != Code::Ok)
        throw SetUpFailure{what, code, chain};
}

void check(Code code, const std::string& what, const LmsStatus& status)
{
    check(code, what, status.ulLogEntry);
}

std::string text(StringId id)
{
    std::string loaded = messageText(id);
    if (loaded.empty())
        throw SetUpFailure{"the text " + std::to_string(id) + " is missing", Code::Ok, 0};
    return loaded;
}

void write(const profile::Path& section, const profile::Path& key, const std::string& value)
{
    oim::Reply reply;
    check(reply.call(OIMWRITEPROFILE, section.c_str(), key.c_str(), value.c_str()),
          "writing " + section.text() + "/" + key.text(), reply.logEntry());
}

void write(const profile::Path& section, const profile::Path& key, u32 number)
{
    write(section, key, std::to_string(number));
}

u16 firstStorageGroup()
{
    oim::Reply reply;
    check(reply.call(LmsQueryObjectStgGroupNames), "LmsQueryObjectStgGroupNames", reply.logEntry());
    for (const StgGroupEntry& entry : reply.list<StgGroupEntry>()) {
        if (entry.usId != 0)
            return entry.usId;
    }
    throw SetUpFailure{"the object store has no storage group", Code::Ok, 0};
}

struct BuiltInAttribute {
    StringId name;
    AttrType type;
    u16 length;
};

oim::AttrId defineAttribute(const oim::AttrDefinition& definition)
{
    LmsStatus status;
    oim::AttrId id = 0;
    check(oim::defineAttribute(definition, id, &status), "defining the attribute " + definition.name, status);
    return id;
}

oim::AttrId defineBuiltIn(const BuiltInAttribute& attribute)
{
    const bool isText = attribute.type == AttrType::Text;
    const u16 fieldType =
        isText ? kBuiltInTextField : (attribute.type == AttrType::Date ? kDateField : kTimeField);
    return defineAttribute({text(attribute.name), attribute.type, attribute.length, fieldType,
                            isText ? std::to_string(attribute.length) : "0", isText ? "1" : "0"});
}

oim::ClassId defineClass(const oim::ClassDefinition& definition)
{
    LmsStatus status;
    oim::ClassId id = 0;
    check(oim::defineClass(definition, id, &status), "defining the class " + definition.name, status);
    return id;
}

void defineSpecialClasses(u16 group)
{
    const std::array pendingAttributes{BuiltInAttribute{kSourceName, AttrType::Text, 9},
                                       BuiltInAttribute{kOriginName, AttrType::Text, 33},
                                       BuiltInAttribute{kReceivedOnName, AttrType::Date, 0},
                                       BuiltInAttribute{kReceivedAtName, AttrType::Time, 0}};
    std::vector<oim::AttrId> attrs;
    for (const BuiltInAttribute& attribute : pendingAttributes)
        attrs.push_back(defineBuiltIn(attribute));
    const oim::ClassId pending = defineClass({text(kPendingClassName), text(kPendingShortName), attrs,
                                              attrs[0], attrs[2], oim::SortOrder::Descending, group});
    write(Name::SpecialClasses, Name::PendingClass, pending);
    const profile::Path pendingSection = profile::classSection(pending);
    const std::array keys{Name::SourceAttr, Name::OriginAttr, Name::DateAttr, Name::TimeAttr};
    for (size_t at = 0; at < keys.size(); ++at)
        write(pendingSection, keys[at], attrs[at]);

    const oim::ClassId blocked = defineClass(
        {text(kBlockedClassName), text(kBlockedShortName), {}, 0, 0, oim::SortOrder::Unsorted, group});
    write(Name::SpecialClasses, Name::BlockedClass, blocked);

    // A class that holds search results needs one attribute, which it never shows.
    const std::string resultName = text(kResultClassName);
    const oim::ClassId result =
        defineClass({resultName, text(kResultShortName), {}, 0, 0, oim::SortOrder::Unsorted, group});
    write(Name::SpecialClasses, Name::ResultClass, result);
    oim::ClassInfo resultInfo;
    copyText(resultInfo.szName, resultName);
    const std::array resultAttrs{oim::ClassAttr{oim::kFirstDefinedAttr}};
    resultInfo.attrs = resultAttrs;
    oim::Reply reply;
    check(reply.call(OIMMODIFYCLASS, result, resultInfo), "OimModifyClass", reply.logEntry());

    const oim::AttrId listName = defineBuiltIn({kListName, AttrType::Text, 64});
    const oim::ClassId spare = defineClass({text(kSpareClassName),
                                            text(kSpareShortName),
                                            {listName},
                                            listName,
                                            listName,
                                            oim::SortOrder::Descending,
                                            group});
    write(Name::SpecialClasses, Name::SpareClass, spare);
    write(profile::classSection(spare), Name::PersonalNameAttr, listName);
}

void beginAgain(const std::string& database)
{
    oim::Reply reply;
    check(reply.call(OIMENDTRANSACTION, oim::TransactionEnd::Commit), "OimEndTransaction", reply.logEntry());
    check(reply.call(OIMLOGOFF), "OimLogoff", reply.logEntry());
    LmsStatus status;
    check(logOnForSetUp(database, &status), "OimLogon", status);
    check(reply.call(OIMSTARTTRANSACTION), "OimStartTransaction", reply.logEntry());
}

/// Characters of the country's code page, double-byte ones once.
u32 characterCount(std::string_view characters)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    u32 count = 0;
    for (size_t at = 0; at < characters.size(); ++at, ++count)
        at += codePage.isLeadByte(static_cast<u8>(characters[at])) ? 1 : 0;
    return count;
}

void writeDesktopSettings()
{
    write(Name::Logon, Name::AttemptLimit, 0);
    write(Name::Logon, Name::SeveralMachines, 1);
    // Written 0 now, and 1 once the whole set-up has gone well.
    write(Name::Logon, Name::AllowedOnServer, 0);
    write(Name::Counters, Name::NextUser, oim::kSystemDeliveryUser + 1);
    write(Name::Documents, Name::FreeNotes, 0);
    write(Name::Documents, Name::PageEditing, 0);

    oim::Reply reply;
    check(reply.call(LmsQueryObjCls), "LmsQueryObjCls", reply.logEntry());
    const ContentClassTable* table = reply.as<ContentClassTable>();
    if (!table || table->entries().empty())
        throw SetUpFailure{"the content-class table is empty", Code::Ok, 0};
    const u8 contentClass = table->entries().front().bClassId;
    write(Name::Documents, Name::ContentClass, contentClass);
    write(Name::Documents, Name::Compression, toNumber(defaultCompression(contentClass)));

    const std::pair<StringId, std::pair<Name, Name>> sets[] = {
        {kLetters, {Name::Letters, Name::LetterCount}},
        {kDigits, {Name::Digits, Name::DigitCount}},
        {kExtraCharacters, {Name::Extras, Name::ExtraCount}},
    };
    for (const auto& [id, keys] : sets) {
        const std::string characters = text(id);
        write(Name::Characters, keys.first, characters);
        write(Name::Characters, keys.second, characterCount(characters));
    }
    write(Name::Characters, Name::BytesPerCharacter, text(kBytesPerCharacter));
    write(Name::SpecialClasses, Name::ClassLabel, text(kClassLabel));
}

std::optional<std::string> readDefinitionFile(const std::string& path)
{
    const auto contents = kernel::readWholeFile(path);
    return contents ? std::optional{*contents} : std::nullopt;
}

void defineFileClass(const std::string& directory, u16 group)
{
    const auto contents = readDefinitionFile(directory + kClassFileName);
    if (!contents)
        return;
    DefinitionProblem problem;
    const auto definition = parseClassFile(*contents, problem);
    if (!definition)
        throw SetUpFailure{problem.text, Code::Ok, 0};

    std::vector<oim::AttrId> attrs;
    oim::AttrId key = 0;
    for (const FileAttribute& attribute : definition->attributes) {
        const AttributeShape shape = attributeShape(attribute.fieldType);
        // The record keeps both numbers, so that a form can audit the range of a number, but a date or a
        // time has none. The item manager sees them only for a text, as its length.
        const bool hasNumbers = shape.type != AttrType::Date && shape.type != AttrType::Time;
        const std::string maximum = hasNumbers && !attribute.maximum.empty() ? attribute.maximum : "0";
        const std::string minimum = hasNumbers && !attribute.minimum.empty() ? attribute.minimum : "0";
        const u16 length = shape.keepsNumbers ? parseNumber<u16>(maximum).value_or(0) : 0;
        attrs.push_back(
            defineAttribute({attribute.name, shape.type, length, attribute.fieldType, maximum, minimum}));
        if (key == 0 && equalsIgnoringCase(attribute.name, definition->keyName))
            key = attrs.back();
    }
    if (key == 0 && !attrs.empty())
        key = attrs.front();
    defineClass({definition->name, definition->shortName, attrs, key, key, oim::SortOrder::Ascending, group});
}

void defineUser(const oim::UserDefinition& user, u16 number)
{
    LmsStatus status;
    check(oim::defineUser(user, number, &status), "defining the user " + user.userId, status);
}

void defineSystemDeliveryUser()
{
    const oim::Identity settings = oim::systemDeliveryUser();
    const std::string userId = settings.userId.empty() ? text(kSystemDeliveryId) : settings.userId;
    // A user with the higher rights never gets a password that is built in, nor an empty one.
    if (settings.password.empty())
        throw SetUpFailure{"the machine's settings give the user " + userId +
                               " no password: set Password in their section SystemDelivery",
                           Code::Ok, 0};
    const std::string folder = messageText(shared::kPersonalList);
    defineUser(
        {userId, settings.password, true, folder.empty() ? messageText(kSystemDeliveryFolder) : folder},
        oim::kSystemDeliveryUser);
}

void defineFileUsers(const std::string& directory, u16 group)
{
    const auto contents = readDefinitionFile(directory + kUserFileName);
    if (!contents)
        return;
    DefinitionProblem problem;
    const std::vector<FileUser> users = parseUserFile(*contents, problem);
    const std::string inboxPattern = messageText(shared::kInboxName);
    for (const FileUser& user : users) {
        LmsStatus status;
        u16 number = 0;
        check(oim::takeUserNumber(number, &status), "taking a user number", status);
        defineUser({user.userId, user.password, user.higherRights, messageText(shared::kPersonalList)},
                   number);
        ItemId inbox;
        const std::string name = oim::inboxName(inboxPattern, user.userId);
        check(oim::defineWorkbasket({name, oim::kDefaultWorkbasketLimit, group, {number}}, inbox, &status),
              "defining the workbasket " + name, status);
    }
    if (!problem.text.empty())
        throw SetUpFailure{problem.text, Code::Ok, 0};
}

} // namespace

Code logOnForSetUp(const std::string& database, LmsStatus* pStatus)
{
    const oim::LogonSettings settings = oim::logonSettings(oim::Role::SetUp);
    return callSync(OIMLOGON, pStatus, database.c_str(), settings.system.c_str(),
                    settings.identity.userId.c_str(), settings.identity.password.c_str(),
                    oim::kLogonExclusive);
}

void defineContents(const std::string& directory, const std::string& database)
{
    const u16 group = firstStorageGroup();
    defineSpecialClasses(group);
    beginAgain(database);
    writeDesktopSettings();
    defineFileClass(directory, group);
    defineSystemDeliveryUser();
    defineFileUsers(directory, group);
}

} // namespace lumaris::setup
