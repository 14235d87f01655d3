// LM2IMPRT: imports one file as a document: stores it, makes a document item of an index class with the
// values given, and may put it into a workbasket and file it into a folder. For command files and other
// programs; it reports by messages on standard error and by its exit code, the message's number. A run that
// succeeds writes the new item's id on standard output, so that a program that imports can record it.
#include "access/class_object.h"
#include "access/content_class.h"
#include "codeddata/exits/lookups.h"
#include "codeddata/utility/files.h"
#include "codeddata/utility/message_texts.h"
#include "codeddata/utility/store_lookups.h"
#include "codeddata/utility/text.h"
#include "outside/imaging/text_conversion.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "outside/messages/messages.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "store/catalog.h"

#include <iostream>

namespace lumaris::coded {
namespace {

constexpr const char* kMessageFile = "LM2IMPRT.MSG";
constexpr int kUsageExit = -1;

enum Message : u16 {
    kNoMemory = 2,
    kTooManyArguments = 3,
    kNoClass = 4,
    kUnknownOption = 5,
    kServiceFailed = 6,
    kItemManagerFailed = 7,
    kLogonFailed = 9,
    kUnknownContentClass = 10,
    kUnknownIndexClass = 11,
    kUnknownGroup = 12,
    kUnknownVolume = 13,
    kNoVolume = 14,
    kVolumeNotInGroup = 15,
    kOtherVolume = 16,
    kBadSerial = 17,
    kBadPath = 18,
    kBadSubPath = 19,
    kUnknownAttribute = 20,
    kUnknownWorkbasket = 21,
    kNoCopyName = 22,
    kNoSuchFile = 23,
    kCopyFailed = 24,
    kObjectExists = 25,
    kUnknownFolderClass = 26,
    kUnknownCriterion = 27,
    kNoFolder = 28,
    kSeveralFolders = 29,
    kDefaultClass = 30,
    kUsage = 31,
};

/// What the content services answer when a document of that place is catalogued already.
constexpr Code kPlaceCatalogued = Code::FileNotFound;
/// How many names the catalog may refuse, each left by an object whose file was removed, before the import
/// gives up.
constexpr size_t kMostRefusedCopies = 100;

// Each record's field keeps a NUL after the name.
constexpr size_t kLongestClass = sizeof(ContentClassEntry::szClassName) - 1;
constexpr size_t kLongestGroup = kDefinitionNameSize - 1;
constexpr size_t kLongestVolume = kVolumeNameSize - 1;
constexpr size_t kLongestSerial = 9; // "XXXX:XXXX"

/// Ends the run with a message.
struct Ending {
    u16 message;
    std::string first = {};
    std::string second = {};
    /// A service's code whose own text says what was wrong with the file.
    Code cause = Code::Ok;
};

struct Value {
    std::string name;
    std::string text;
};

struct Request {
    std::string file;
    std::string contentClass;
    std::string indexClass;
    std::vector<Value> values; ///< the last given first
    std::string workbasket;
    std::string folderClass;
    std::vector<Value> criteria; ///< the last given first
    StorageTarget target;
    std::optional<std::string> sourceText;
};

std::string cut(std::string_view text, size_t limit)
{
    return std::string{text.substr(0, limit)};
}

std::string machineText(std::string_view text)
{
    return kernel::CodePage::current().fromHostText(text);
}

Value valueOf(std::string_view option)
{
    const size_t equals = option.find('=');
    return {trimUpper(cut(option.substr(0, equals), oim::kLongestName)),
            equals == std::string_view::npos ? std::string{} : std::string{option.substr(equals + 1)}};
}

Request parse(const kernel::Arguments& arguments)
{
    Request request;
    size_t positional = 0;
    for (const std::string& argument : arguments) {
        if (argument.starts_with('/') || argument.starts_with('-')) {
            const std::string text = machineText(argument);
            const char letter =
                static_cast<char>(std::toupper(static_cast<unsigned char>(text.size() > 1 ? text[1] : ' ')));
            const std::string_view value = std::string_view{text}.substr(std::min<size_t>(2, text.size()));
            const char second =
                static_cast<char>(std::toupper(static_cast<unsigned char>(value.empty() ? ' ' : value[0])));
            if (letter == 'D')
                request.indexClass = trimUpper(cut(value, oim::kLongestName));
            else if (letter == 'A')
                request.values.insert(request.values.begin(), valueOf(value));
            else if (letter == 'W')
                request.workbasket = trimUpper(cut(value, oim::kLongestName));
            else if (letter == 'F' && second == 'D')
                request.folderClass = trimUpper(cut(value.substr(1), oim::kLongestName));
            else if (letter == 'F' && second == 'A')
                request.criteria.insert(request.criteria.begin(), valueOf(value.substr(1)));
            else if (letter == 'G')
                request.target.groupName = trimUpper(cut(value, kLongestGroup));
            else if (letter == 'V')
                request.target.volumeName = trimUpper(cut(value, kLongestVolume));
            else if (letter == 'N')
                request.target.serialText = trimUpper(cut(value, kLongestSerial));
            else if (letter == 'P')
                request.target.volumePath = trimUpper(value);
            else if (letter == 'S')
                request.target.volumeSubPath = trimUpper(value);
            else if (letter == 'I')
                request.sourceText = std::string{value};
            else
                throw Ending{kUnknownOption, argument};
        } else if (positional == 0) {
            request.file = argument;
            ++positional;
        } else if (positional == 1) {
            request.contentClass = trimUpper(cut(machineText(argument), kLongestClass));
            ++positional;
        } else {
            throw Ending{kTooManyArguments};
        }
    }
    if (positional < 2)
        throw Ending{kNoClass};
    return request;
}

void checkLookup(const std::optional<LookupFailure>& failure)
{
    if (failure)
        throw Ending{kItemManagerFailed, std::to_string(toNumber(failure->code)), failure->call};
}

std::string serviceCode(const LmsStatus& status)
{
    return std::to_string(toNumber(status.usReturnCode));
}

class Import {
public:
    explicit Import(Request request) : request_(std::move(request)) {}

    ItemId run()
    {
        logOn();
        const bool isConversion = request_.contentClass == ":ASCII:" || request_.contentClass == ":PPDS:";
        if (!isConversion)
            findContentClass();
        resolveTarget(!isConversion);
        findIndexClass();
        collectValues();
        if (!request_.workbasket.empty()) {
            checkLookup(lookups_.workbasketNamed(request_.workbasket, workbasket_));
            if (workbasket_.empty())
                throw Ending{kUnknownWorkbasket, request_.workbasket};
        }
        if (!request_.folderClass.empty())
            findFolder();
        const HOBJ object = isConversion ? convert() : catalogue();
        return file(object);
    }

private:
    void logOn()
    {
        LmsStatus status;
        if (const Code code = oim::logOn(oim::Role::Import, oim::kLogonShared, &status); code != Code::Ok)
            throw Ending{kLogonFailed, std::to_string(toNumber(code)), "OimLogon"};
    }

    void findContentClass()
    {
        LmsStatus status;
        if (coded::findContentClass(true, false, request_.contentClass, contentClass_, status) != Code::Ok)
            throw Ending{kServiceFailed, serviceCode(status), "LmsQueryObjCls"};
        if (contentClass_ == 0)
            throw Ending{kUnknownContentClass, request_.contentClass};
    }

    void resolveTarget(bool pathRule)
    {
        LmsStatus status;
        std::string failedCall;
        StorageTarget& target = request_.target;
        switch (resolveStorageTarget(pathRule, true, target, status, failedCall)) {
        case TargetResult::Resolved:
            return;
        case TargetResult::CallFailed:
            throw Ending{kServiceFailed, serviceCode(status), failedCall};
        case TargetResult::NoSuchGroup:
            throw Ending{kUnknownGroup, target.groupName};
        case TargetResult::NoVolume:
            throw Ending{kNoVolume};
        case TargetResult::NoSuchVolume:
            throw Ending{kUnknownVolume, target.volumeName};
        case TargetResult::VolumeNotInGroup:
            throw Ending{kVolumeNotInGroup, target.volumeName, target.groupName};
        case TargetResult::OtherVolumeOnDrive:
            throw Ending{kOtherVolume, target.volumeName, target.volumePath};
        case TargetResult::BadSerial:
            throw Ending{kBadSerial, target.serialText};
        case TargetResult::BadPath:
            throw Ending{kBadPath, target.volumePath};
        case TargetResult::BadSubPath:
            throw Ending{kBadSubPath, target.volumeSubPath};
        }
    }

    void findIndexClass()
    {
        if (request_.indexClass.empty()) {
            const auto text = kernel::loadMessage(kMessageFile, kDefaultClass);
            request_.indexClass = trimUpper(text ? *text : std::string{});
        }
        checkLookup(lookups_.classNamed(request_.indexClass, indexClass_));
        if (indexClass_ == 0)
            throw Ending{kUnknownIndexClass, request_.indexClass};
    }

    oim::AttrId attributeOf(std::string name, oim::ClassId classId, u16 message, const std::string& className)
    {
        oim::AttrId id = 0;
        checkLookup(lookups_.attributeNamed(name, id));
        bool found = false;
        u16 flags = 0;
        if (id != 0)
            checkLookup(lookups_.attributeInClass(classId, id, found, flags));
        if (!found)
            throw Ending{message, name, className};
        return id;
    }

    void collectValues()
    {
        values_.push_back({oim::kAttrObject, ""});
        for (const Value& value : request_.values)
            values_.push_back(
                {attributeOf(value.name, indexClass_, kUnknownAttribute, request_.indexClass), value.text});
    }

    void findFolder()
    {
        oim::ClassId folderClass = 0;
        checkLookup(lookups_.classNamed(request_.folderClass, folderClass));
        if (folderClass == 0)
            throw Ending{kUnknownFolderClass, request_.folderClass};
        oim::Criteria criteria;
        criteria.addClass(folderClass);
        for (const Value& criterion : request_.criteria)
            criteria.add(attributeOf(criterion.name, folderClass, kUnknownCriterion, request_.folderClass),
                         criterion.text);
        oim::Reply reply;
        const Code code =
            reply.call(OIMSEARCH, oim::Filter{oim::KindFilter::Folders}, oim::ClassId{0}, criteria.bytes(),
                       Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Exact);
        if (code != Code::Ok && code != Code::HitsCapped)
            throw Ending{kItemManagerFailed, std::to_string(toNumber(code)), "OimSearch"};
        const auto hits = reply.list<ItemId>();
        if (hits.empty())
            throw Ending{kNoFolder, request_.folderClass};
        if (hits.size() > 1)
            throw Ending{kSeveralFolders, request_.folderClass};
        folder_ = hits.front();
    }

    HOBJ convert()
    {
        const u8 storageClass = 0;
        char name[kConvertedNameSize] = {};
        LmsStatus status;
        if (callSync(LMSFILETOPTOCA, &status, request_.file.c_str(), u16{0}, request_.target.groupId,
                     &storageClass, name) != Code::Ok)
            throw Ending{kServiceFailed, serviceCode(status), "LmsFileToPTOCA", status.usReturnCode};
        return static_cast<HOBJ>(status.ulValue);
    }

    void deleteCopy(const std::string& copy, const kernel::FileIdentity& made)
    {
        coded::deleteIfStillMade(copy, made);
    }

    /// A copy whose name the catalog holds already, for an object whose file is gone. It is kept until the
    /// import ends, so that the next copy takes another number, and then deleted.
    struct RefusedCopy {
        std::string name;
        kernel::FileIdentity made;
    };

    HOBJ catalogue()
    {
        std::vector<RefusedCopy> refused;
        const kernel::ScopeExit cleanUp{[&] {
            for (const RefusedCopy& copy : refused)
                deleteCopy(copy.name, copy.made);
        }};
        for (;;) {
            std::string copy;
            std::optional<kernel::FileIdentity> made;
            const auto object = catalogueCopy(copy, made);
            if (object)
                return *object;
            if (!made || refused.size() == kMostRefusedCopies) {
                const StorageTarget& target = request_.target;
                const std::string place = target.volumeSubPath + std::string{kernel::fileNameOf(copy)};
                throw Ending{kObjectExists, place.substr(0, place.rfind('\\') + 1), target.volumeName};
            }
            refused.push_back({copy, *made});
        }
    }

    /// Copies the file under a new name and catalogues it; nothing when the catalog holds that name already,
    /// which leaves the copy in place.
    std::optional<HOBJ> catalogueCopy(std::string& copy, std::optional<kernel::FileIdentity>& made)
    {
        const StorageTarget& target = request_.target;
        std::optional<kernel::File> created;
        if (const kernel::Error error = uniqueFile(target.volumePath, {}, "TMP", copy, &created);
            failed(error))
            throw Ending{kNoCopyName, std::to_string(toNumber(error)), target.volumePath};
        created.reset();

        if (const kernel::Error error = kernel::copyFile(request_.file, copy); failed(error)) {
            kernel::deleteFile(copy);
            const bool missing = error == kernel::Error::NotFound || error == kernel::Error::PathNotFound;
            throw Ending{missing ? kNoSuchFile : kCopyFailed, std::to_string(toNumber(error)),
                         missing ? request_.file : copy};
        }
        if (const auto status = kernel::fileStatus(copy))
            made = status->identity;
        kernel::syncDirectory(std::string{kernel::directoryOf(copy)});

        const std::string place = target.volumeSubPath + std::string{kernel::fileNameOf(copy)};
        LmsStatus status;
        const Code code = callSync(LmsCatalogClsObj, &status, contentClass_, target.volumeName.c_str(),
                                   target.serial, target.groupId, place.c_str(),
                                   request_.sourceText ? request_.sourceText->c_str() : nullptr, u16{1},
                                   AccessMode::Normal, kNoCancel, u16{0}, nullptr);
        if (code == Code::Ok)
            return static_cast<HOBJ>(status.ulValue);
        if (code == kPlaceCatalogued && made)
            return std::nullopt;
        // A refused catalog leaves the copy to us, though its tagging may have replaced the file; one whose
        // record could not be removed again still needs it.
        if (code != Code::CatalogIncomplete)
            (void)kernel::deleteFile(copy);
        if (code == kPlaceCatalogued)
            throw Ending{kObjectExists, place.substr(0, place.rfind('\\') + 1), target.volumeName};
        throw Ending{kServiceFailed, std::to_string(toNumber(code)), "LmsCatalogClsObj", code};
    }

    ItemId file(HOBJ object)
    {
        const std::string handle = std::to_string(object);
        std::vector<oim::AttrValue> list;
        for (const auto& [attribute, text] : values_)
            list.push_back({attribute, text.c_str()});
        list.front().pszValue = handle.c_str();

        oim::Reply reply;
        if (const Code code = reply.call(OIMCREATEITEM, oim::ItemType::Document, indexClass_, list);
            code != Code::Ok) {
            LmsStatus status;
            callSync(LmsDeleteObject, &status, object);
            throw Ending{kItemManagerFailed, std::to_string(toNumber(code)), "OimCreateItem"};
        }
        const ItemId item = reply.id();
        const auto undo = [&](Code code, const char* call) {
            oim::Reply{}.call(OIMDELETEITEM, item);
            throw Ending{kItemManagerFailed, std::to_string(toNumber(code)), call};
        };
        if (!workbasket_.empty()) {
            const Code code =
                reply.call(OIMADDWORKBASKETITEM, workbasket_, item, i16{0}, oim::Confirmed::Yes);
            if (code != Code::Ok && code != Code::AlreadyInWorkbasket)
                undo(code, "OimAddWorkBasketItem");
        }
        if (!folder_.empty()) {
            const Code code = reply.call(OIMADDFOLDERITEM, folder_, item);
            if (code != Code::Ok && code != Code::AlreadyInFolder)
                undo(code, "OimAddFolderItem");
        }
        if (const Code code = reply.call(OIMLOGOFF); code != Code::Ok)
            undo(code, "OimLogoff");
        return item;
    }

    struct ListedValue {
        oim::AttrId attribute;
        std::string text;
    };

    Request request_;
    Lookups lookups_{true};
    u8 contentClass_ = 0;
    oim::ClassId indexClass_ = 0;
    std::vector<ListedValue> values_;
    ItemId workbasket_;
    ItemId folder_;
};

/// The message, and on a line of its own what the services say of the code that ended the run.
std::string messageOf(const Ending& ending)
{
    std::string text = messageText({}, kMessageFile, ending.message, {ending.first, ending.second},
                                   ending.message, "Message %2 of LM2IMPRT.MSG is missing (%1).");
    if (ending.cause == Code::Ok)
        return text;
    const auto messages = kernel::Module::findLoaded(messageModuleName());
    const auto reason = messages ? messages->text(toNumber(ending.cause)) : std::nullopt;
    if (reason && !reason->empty())
        text.append("\n").append(*reason);
    return text;
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.empty() || (arguments.size() == 1 && arguments[0] == "?")) {
        std::cout << messageOf(Ending{kUsage}) << '\n';
        return kUsageExit;
    }
    try {
        std::cout << Import{parse(arguments)}.run().view() << '\n';
    } catch (const Ending& ending) {
        std::cerr << messageOf(ending) << '\n';
        return ending.message;
    } catch (const std::bad_alloc&) {
        std::cerr << messageOf(Ending{kNoMemory}) << '\n';
        return kNoMemory;
    }
    return 0;
}

} // namespace
} // namespace lumaris::coded

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::coded::run);
}
