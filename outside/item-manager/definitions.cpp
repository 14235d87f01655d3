/*
 * Creates attributes, classes, users and workbaskets through the item manager's own entries and
 * writes the profile values that belong to them. A routine that takes a status block makes one
 * Steps on it, runs straight through and asks for outcome() at the end. Nothing here undoes the
 * calls made before a failure, so that is left to the caller's transaction. A new user takes two
 * steps: takeUserNumber() reserves a number, then defineUser() fills the profile under it. The
 * Logon section holds him both ways, id to number for findUser() and number to id.
 */
#include "outside/item-manager/definitions.h"

#include "base/utility/call.h"
#include "outside/desktop-common/profile_names.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/password.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/text.h"

namespace lumaris::oim {
namespace {

using profile::Path;
using Key = profile::Name;

constexpr Routine kDefinition{"Definition"};
constexpr u16 kDefaultPriority = 1;
constexpr u16 kOpenListOnly = 2;
// takeUserNumber() never gives out 0, so in a workbasket's list it can stand for all users.
constexpr const char* kEverybody = "0";

// defineUser() writes `higher` when the definition asks for higher rights, else `ordinary`. Where
// the two are equal, the flag makes no difference to that key.
struct Right {
    Key key;
    u16 ordinary;
    u16 higher;
};

constexpr std::array kRights{
    Right{Key::AccessLevel, 1, 3}, Right{Key::FileRoomRight, 3, 4}, Right{Key::WorkbasketRight, 3, 4},
    Right{Key::ScanRight, 3, 3},   Right{Key::PrintRight, 3, 3},    Right{Key::FaxRight, 3, 3},
    Right{Key::ExportRight, 3, 3},
};

/// A run of calls in which the first failure sticks and all later calls do nothing, so that a
/// definition reads straight down and asks for its outcome once.
class Steps {
public:
    // Starts from the log entry that the caller's block already names, so that a failure here
    // joins its chain.
    explicit Steps(LmsStatus* pStatus)
        : call_(kDefinition, pStatus), reply_(pStatus ? pStatus->ulLogEntry : 0)
    {}

    bool ok() const { return code_ == Code::Ok; }
    // Belongs to the latest call. read() and write() go through the same object, so take out what
    // is needed before the next step.
    const Reply& reply() const { return reply_; }

    template <typename Entry, typename... Args>
    bool call(Entry entry, Args&&... args)
    {
        if (!ok())
            return false;
        code_ = reply_.call(entry, std::forward<Args>(args)...);
        // Keeps the block at the newest log entry, from which a later refuse() carries on.
        if (call_.status())
            call_.status()->ulLogEntry = reply_.logEntry();
        return ok();
    }

    // For failures found here and not by an entry. A code that is already set stays, so callers
    // need not test ok() before they refuse.
    void refuse(Code code, const std::string& subject)
    {
        if (ok())
            code_ = call_.fail(code, Site{1}, {}, {subject.c_str()});
    }

    // Nothing means no value, or a failure now or earlier. Callers can treat these alike as long
    // as they only write afterwards, because writes do nothing after a failure.
    std::optional<std::string> read(const Path& section, const Path& key)
    {
        if (!call(OIMREADPROFILE, section.c_str(), key.c_str()) || !reply_.as<char>())
            return std::nullopt;
        return reply_.text();
    }

    /// 0 for a value that is absent.
    u16 readNumber(const Path& section, const Path& key)
    {
        // Text that does not parse as a u16 gives 0 as well, and so does a failed read.
        return parseNumber<u16>(read(section, key).value_or("")).value_or(0);
    }

    /// Nothing leaves the key without a value.
    void write(const Path& section, const Path& key, const std::optional<std::string>& value)
    {
        call(OIMWRITEPROFILE, section.c_str(), key.c_str(), value ? value->c_str() : nullptr);
    }

    void writeNumber(const Path& section, const Path& key, u32 value)
    {
        write(section, key, std::to_string(value));
    }

    void setName(Name& field, const std::string& name)
    {
        // A name that does not fit is refused, not cut, and the create call after it is then
        // skipped.
        if (!copyText(field, name))
            refuse(Code::InvalidValue, "name " + name);
    }

    Code outcome() { return call_.finish(code_); }

private:
    Call call_;
    Reply reply_;
    Code code_ = Code::Ok;
};

/// Nothing for no numbers.
std::optional<std::string> commaList(const std::vector<u16>& numbers)
{
    std::optional<std::string> list;
    // {3, 7} grows from nothing to "3" and then to "3,7"; the test of `list` keeps a comma from
    // the front.
    for (const u16 number : numbers)
        list = (list ? *list + ',' : "") + std::to_string(number);
    return list;
}

/// Never in the middle of a double-byte character.
std::string cutTo(std::string_view text, size_t length)
{
    size_t end = 0;
    while (end < text.size()) {
        // With a length of 4, three single bytes and a double-byte character give 1, 2, 3 and then
        // 5, so the cut falls at 3. A lead byte that ends the text puts `end` one past it, which
        // substr() takes as the whole rest.
        const size_t next =
            end + (kernel::CodePage::current().isLeadByte(static_cast<u8>(text[end])) ? 2 : 1);
        if (next > length)
            break;
        end = next;
    }
    return std::string{text.substr(0, end)};
}

// Upper case makes "ada" and "ADA" one key, so ids differ by more than case. Reading and writing
// must both build the key here, or a user is not found.
Path numberKeyOf(std::string_view userId)
{
    return {Key::NumberOfUser, kernel::CodePage::current().upper(userId)};
}

void listUser(Steps& steps, const std::string& userId, u16 number)
{
    if (userId.empty() || userId.size() > kLongestUserText)
        steps.refuse(Code::InvalidValue, "user id " + userId);
    if (steps.read(Key::Logon, numberKeyOf(userId)))
        steps.refuse(Code::DuplicateName, userId);
    // A failed read looks like an empty list, but cannot wipe the stored one, since the write is
    // then skipped too. With "2,3" stored, number 4 makes it "2,3,4".
    const std::string others = steps.read(Key::Directory, Key::AllUsers).value_or("");
    steps.write(Key::Directory, Key::AllUsers, others + (others.empty() ? "" : ",") + std::to_string(number));
    steps.writeNumber(Key::Logon, numberKeyOf(userId), number);
    steps.write(Key::Logon, {Key::IdOfUser, number}, userId);
}

void copyClassSettings(Steps& steps, u16 user)
{
    const ClassId blocked = steps.readNumber(Key::SpecialClasses, Key::BlockedClass);
    const ClassId results = steps.readNumber(Key::SpecialClasses, Key::ResultClass);
    if (!steps.call(OIMENUMERATECLASSES, kSystemName))
        return;
    const std::span<const ClassId> listed = steps.reply().list<ClassId>();
    // The list lies in the reply, which the reads and writes of the loop use again, so it is
    // copied first.
    for (const ClassId classId : std::vector(listed.begin(), listed.end())) {
        if (classId == blocked || classId == results)
            continue;
        const Path from = profile::classSection(classId);
        const Path to = profile::classOfUserSection(classId, user);
        // A setting that the class lacks is written without a value, so the user's copy lacks it
        // too.
        for (const Key key : {Key::ListAttrs, Key::FormAttrs, Key::PrintAttrs, Key::SortOrder})
            steps.write(to, key, steps.read(from, key));
        const SortOrder order{steps.readNumber(from, Key::SortOrder)};
        if (order == SortOrder::Ascending || order == SortOrder::Descending)
            steps.write(to, Key::SortAttr, steps.read(from, Key::SortAttr));
    }
}

void makePersonalFolder(Steps& steps, std::string_view text, u16 user)
{
    const ClassId folderClass = steps.readNumber(Key::SpecialClasses, Key::SpareClass);
    const AttrId nameAttr = steps.readNumber(profile::classSection(folderClass), Key::PersonalNameAttr);
    if (!steps.call(OIMGETATTRINFO, nameAttr))
        return;
    // Text beyond the attribute's length is cut, not refused. `name` must live until the item is
    // created, because `values` points into it.
    const std::string name = cutTo(text, steps.reply().as<AttrInfo>()->usLength);
    const std::array values{AttrValue{nameAttr, name.c_str()}};
    if (steps.call(OIMCREATEITEM, ItemType::Folder, folderClass, values))
        steps.write(profile::preferencesSection(user), Key::PersonalList, steps.reply().id().text());
}

// A password of more than kLongestUserText bytes gets no verifier and is refused. The write below
// is then skipped, so a verifier stored earlier stays. The subject is a fixed word, which keeps
// the password out of the log.
void writeVerifier(Steps& steps, u16 user, std::string_view password)
{
    const std::string verifier = password.size() <= kLongestUserText ? makeVerifier(password) : "";
    if (verifier.empty())
        steps.refuse(Code::InvalidValue, "password");
    steps.write(profile::userSection(user), Key::Verifier, verifier);
}

} // namespace

Code defineAttribute(const AttrDefinition& definition, AttrId& id, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    AttrInfo info{.usType = definition.type, .usLength = definition.length};
    steps.setName(info.szName, definition.name);
    // The id is taken before the next write uses the reply again. After a failure it is 0, but the
    // writes below do nothing, so no section arises for attribute 0.
    id = steps.call(OIMCREATEATTR, info) ? steps.reply().aux() : 0;

    const Path section = profile::attributeSection(id);
    steps.writeNumber(section, Key::FieldType, definition.fieldType);
    steps.write(section, Key::Maximum, definition.maximum);
    steps.write(section, Key::Minimum, definition.minimum);
    return steps.outcome();
}

Code defineClass(const ClassDefinition& definition, ClassId& id, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    std::vector<ClassAttr> attrs;
    for (const AttrId attr : definition.attrs)
        attrs.push_back({attr});
    ClassInfo info{.attrs = attrs};
    steps.setName(info.szName, definition.name);
    id = steps.call(OIMCREATECLASS, info) ? steps.reply().aux() : 0;

    const Path section = profile::classSection(id);
    steps.writeNumber(section, Key::RequiredAttrs, 0);
    steps.write(section, Key::ShortName, definition.shortName);
    steps.writeNumber(section, Key::KeyAttr, definition.keyAttr);
    steps.writeNumber(section, Key::RouteByWorkflow, 0);
    steps.writeNumber(section, Key::Priority, kDefaultPriority);
    // The three lists start out alike, in the order of the definition. defineUser() copies them as
    // they are at that moment; a later change of the class does not reach the user's copy.
    for (const Key key : {Key::FormAttrs, Key::ListAttrs, Key::PrintAttrs})
        steps.write(section, key, commaList(definition.attrs));
    if (definition.sortAttr != 0)
        steps.writeNumber(section, Key::SortAttr, definition.sortAttr);
    steps.writeNumber(section, Key::SortOrder, toNumber(definition.sortOrder));
    for (const Key key : {Key::DocumentGroup, Key::NoteGroup})
        steps.writeNumber(section, key, definition.storageGroup);
    return steps.outcome();
}

Code takeUserNumber(u16& number, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    // A read holds no lock, so a write comes first: two administrators must not get the same number.
    steps.write(Key::Counters, Key::Counters, std::nullopt);
    // Without a stored counter this gives 2, and 3 is stored next. After a failure the read gives
    // 0 and `number` still becomes 2, so it counts only together with Code::Ok.
    number = std::max<u16>(steps.readNumber(Key::Counters, Key::NextUser), kSystemDeliveryUser + 1);
    // The refusal skips the write, so the counter stays at 32767 and later calls are refused as
    // well; 32766 is the last number before that.
    if (number == INT16_MAX)
        steps.refuse(Code::InvalidRequest, "all user numbers are taken");
    steps.writeNumber(Key::Counters, Key::NextUser, number + 1U);
    return steps.outcome();
}

Code defineUser(const UserDefinition& definition, u16 number, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    // Comes first, so that a taken or invalid id stops the run before any settings are copied or a
    // folder is created.
    listUser(steps, definition.userId, number);
    copyClassSettings(steps, number);
    makePersonalFolder(steps, definition.folderText, number);

    const Path section = profile::userSection(number);
    steps.write(section, Key::LogonId, definition.userId);
    writeVerifier(steps, number, definition.password);
    for (const Right& right : kRights)
        steps.writeNumber(section, right.key, definition.higherRights ? right.higher : right.ordinary);
    return steps.outcome();
}

Code findUser(std::string_view userId, u16& number, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    number = steps.readNumber(Key::Logon, numberKeyOf(userId));
    // A failed read gives 0 too, but keeps its own code, because refuse() does not replace an
    // earlier one.
    if (number == 0)
        steps.refuse(Code::UnknownIdentity, std::string{userId});
    return steps.outcome();
}

// Does not check that the number belongs to a user; take it from findUser().
Code setUserPassword(u16 number, std::string_view password, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    writeVerifier(steps, number, password);
    return steps.outcome();
}

std::string inboxName(std::string_view pattern, std::string_view userId)
{
    constexpr std::string_view kPlaceholder = "%s";
    std::string name{pattern};
    // Plain replacement of the first "%s", not formatting: for "ada", the patterns "In %s" and
    // "In" both give "In ada".
    if (const size_t place = name.find(kPlaceholder); place != std::string::npos)
        name.replace(place, kPlaceholder.size(), userId);
    else
        name.append(name.empty() ? "" : " ").append(userId);
    return cutTo(name, kLongestName);
}

Code defineWorkbasket(const WorkbasketDefinition& definition, ItemId& id, LmsStatus* pStatus)
{
    Steps steps{pStatus};
    WorkbasketInfo info{.ulLimit = definition.limit};
    steps.setName(info.szName, definition.name);
    id = steps.call(OIMCREATEWORKBASKET, info) ? steps.reply().id() : ItemId{};

    const Path section = profile::workbasketSection(id.view());
    steps.writeNumber(section, Key::OpenMode, kOpenListOnly);
    steps.writeNumber(section, Key::StorageGroup, definition.storageGroup);
    steps.writeNumber(section, Key::RemoveAfterIndexing, 1);
    steps.write(section, Key::ShownStates, "");
    steps.write(section, Key::ShownClasses, "");
    steps.write(section, Key::AllowedUsers, commaList(definition.users).value_or(kEverybody));
    return steps.outcome();
}

} // namespace lumaris::oim
