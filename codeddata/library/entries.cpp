#include "codeddata/library/entries.h"

#include "access/class_object.h"
#include "codeddata/utility/files.h"
#include "codeddata/utility/store_lookups.h"
#include "outside/imaging/text_conversion.h"
#include "platform/kernel/console.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/text.h"
#include "store/access.h"
#include "store/catalog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumaris::coded {
namespace {

using kernel::Error;

constexpr std::string_view kResourceModule = "LM2CDMSG";
constexpr std::string_view kResourceVariable = "LM2CDS-RESNAME";
constexpr std::string_view kNoMessage = "INTERNAL ERROR LOADING MESSAGE";
constexpr std::string_view kLayerTags[] = {"", "OS", "SH", "LMS", "OIM"};
constexpr u16 kShortWrite = toNumber(Error::DiskFull);
constexpr u16 kShortRead = 232;
constexpr std::string_view kCodedHandler = "LM2CDCC";
constexpr size_t kLongestVolumeName = 11;
constexpr std::string_view kCommandProcessor = "CMDPROC";
constexpr size_t kPathBuffer = 260;
constexpr kernel::Milliseconds kEndWait{1000};
/// The class's window states.
constexpr u16 kWindowInvisible = 1;
constexpr u16 kWindowMaximized = 2;
constexpr u16 kWindowMinimized = 4;

u16 servicesCode(Code code)
{
    return toNumber(code);
}

std::string_view orEmpty(const char* text)
{
    return text ? std::string_view{text} : std::string_view{};
}

void begin(CdStatus& status)
{
    status.code = 0;
    status.subsystem = 0;
    status.returnCode = 0;
}

u16 answer(CdStatus& status, CdCode code, Subsystem subsystem = Subsystem::None, u16 returnCode = 0)
{
    status.code = toNumber(code);
    status.subsystem = toNumber(subsystem);
    status.returnCode = returnCode;
    return status.code;
}

/// A pack or unpack failure: a system code beneath it names the system as the layer.
u16 answer(CdStatus& status, const PackFailure& failure)
{
    return answer(status, failure.code, failure.system != 0 ? Subsystem::System : Subsystem::None,
                  failure.system);
}

void put(u32* out, u64 value)
{
    if (out)
        *out = static_cast<u32>(value);
}

ProgressRoutine progressOf(CdProgress progress, void* data)
{
    if (!progress)
        return {};
    return [progress, data](ProgressEvent event, const std::string* path, const kernel::FileStatus* status,
                            u32 directories, u32 files, u64 offset) {
        return static_cast<int>(progress(static_cast<u16>(event), data, path ? path->c_str() : nullptr,
                                         status, directories, files, static_cast<u32>(offset)));
    };
}

std::optional<kernel::Module> resources()
{
    if (const auto name = kernel::environmentVariable(kResourceVariable))
        if (auto module = kernel::Module::load(*name))
            return *module;
    if (auto module = kernel::Module::load(kResourceModule))
        return *module;
    return std::nullopt;
}

} // namespace

extern "C" u16 CDINIT(const char* profile, const char* variable, CdClassList** handle, CdStatus& status)
{
    begin(status);
    *handle = nullptr;
    auto list = std::make_unique<CdClassList>();
    const ProfileFailure failure = readProfile(orEmpty(profile), orEmpty(variable), list->classes);
    if (failure.code != CdCode::Ok) {
        if (failure.code == CdCode::ProfileLineBad)
            copyText(status.insert1, std::to_string(failure.line));
        return answer(status, failure.code, failed(failure.system) ? Subsystem::System : Subsystem::None,
                      toNumber(failure.system));
    }
    *handle = list.release();
    return 0;
}

extern "C" u16 CDTERM(CdClassList* handle, CdStatus& status)
{
    begin(status);
    delete handle;
    return 0;
}

extern "C" u16 CDGETMESSAGE(CdStatus& status, u16 prefix, char* buffer, u16 length)
{
    if (length == 0)
        return 0;
    std::string text = prefix ? formatText("CDS%05hu: ", status.code) : std::string{};
    std::string message{kNoMessage};
    if (const auto module = resources()) {
        if (const auto found = module->text(status.code); found && !found->empty())
            message = *found;
        else if (const auto any = module->text(toNumber(CdCode::AnyMessage)); any && !any->empty())
            message = *any;
    }
    text += kernel::fillInserts(
        message, {std::string{fieldText(status.insert1)}, std::string{fieldText(status.insert2)}});
    if (status.subsystem >= 1 && status.subsystem < std::size(kLayerTags)) {
        text += " (";
        text += kLayerTags[status.subsystem];
        if (status.returnCode != 0)
            text += formatText("%05hu", status.returnCode);
        text += ")";
    }
    copyText({buffer, length}, text);
    return 0;
}

extern "C" u16 CDGETRESOURCEHANDLE(kernel::Module* module, CdStatus& status)
{
    begin(status);
    if (const auto name = kernel::environmentVariable(kResourceVariable))
        if (auto loaded = kernel::Module::load(*name)) {
            *module = *loaded;
            return 0;
        }
    auto loaded = kernel::Module::load(kResourceModule);
    if (!loaded)
        return answer(status, CdCode::NoResources, Subsystem::System, toNumber(loaded.error()));
    *module = *loaded;
    return 0;
}

namespace {

/// Every pack, whatever it writes to: the counts reach the caller also when the pack fails.
PackFailure packThrough(CdClassList* handle, const char* document, const char* className, u16 byReference,
                        CdProgress progress, void* data, const StreamWriter& write, u32* directories,
                        u32* files, u32* length)
{
    PackCounts counts;
    const PackFailure failure =
        pack({handle->classes, std::string{orEmpty(document)}, std::string{orEmpty(className)},
              byReference != 0, progressOf(progress, data)},
             write, counts);
    put(directories, counts.directories);
    put(files, counts.files);
    put(length, counts.length);
    return failure;
}

/// Every unpack, whatever it reads from: the caller releases the descriptor once the tree is whole.
PackFailure unpackThrough(CdClassList* handle, const StreamReader& read, const char* root,
                          const char* variable, std::unique_ptr<CdTemp>& made)
{
    made = std::make_unique<CdTemp>();
    made->classes = handle;
    return unpack(handle->classes, read, std::string{orEmpty(root)}, std::string{orEmpty(variable)},
                  made->document);
}

/// Standard output cannot seek, and needs none: a pack only ever writes on at its end.
u16 packToStandardOutput(CdClassList* handle, const char* document, const char* className, u16 byReference,
                         CdProgress progress, void* data, u32* directories, u32* files, u32* length,
                         CdStatus& status)
{
    u64 position = 0;
    const StreamWriter write = [&](u64 offset, Bytes bytes) {
        if (offset != position)
            return PackFailure{CdCode::FilePackFailed, toNumber(Error::NegativeSeek)};
        const kernel::Transfer written = kernel::writeStandardOutput(bytes);
        position += written.count;
        if (!written)
            return PackFailure{CdCode::FilePackFailed, toNumber(written.error)};
        return PackFailure{};
    };
    const PackFailure failure = packThrough(handle, document, className, byReference, progress, data, write,
                                            directories, files, length);
    return failure ? answer(status, failure) : 0;
}

/// Standard input is read on to a later offset, and never back.
StreamReader standardInputReader(u64& position)
{
    return [&position](u64 offset, MutableBytes bytes) {
        if (offset < position)
            return PackFailure{CdCode::PackedFileNotRead, toNumber(Error::NegativeSeek)};
        std::array<u8, 4096> dropped;
        while (position < offset) {
            const size_t piece = static_cast<size_t>(std::min<u64>(dropped.size(), offset - position));
            const kernel::Transfer got = kernel::readStandardInput({dropped.data(), piece});
            position += got.count;
            if (!got)
                return PackFailure{CdCode::PackedFileNotRead, toNumber(got.error)};
            if (got.count != piece)
                return PackFailure{CdCode::PackedFileNotRead, kShortRead};
        }
        const kernel::Transfer got = kernel::readStandardInput(bytes);
        position += got.count;
        if (!got)
            return PackFailure{CdCode::PackedFileNotRead, toNumber(got.error)};
        if (got.count != bytes.size())
            return PackFailure{CdCode::PackedFileNotRead, kShortRead};
        return PackFailure{};
    };
}

} // namespace

extern "C" u16 CDFILECREATEOBJECT(CdClassList* handle, const char* output, const char* document,
                                  const char* className, u16 byReference, CdProgress progress, void* data,
                                  u32* directories, u32* files, u32* length, CdStatus& status)
{
    begin(status);
    if (!findClass(handle->classes, orEmpty(className)))
        return answer(status, CdCode::UnknownClass);
    if (!output || !*output)
        return packToStandardOutput(handle, document, className, byReference, progress, data, directories,
                                    files, length, status);
    auto file = kernel::File::open(
        output, {kernel::Access::Write, kernel::Disposition::CreateNew, kernel::Deny::All});
    if (!file) {
        const Error error = file.error();
        const CdCode code = error == Error::PathNotFound || error == Error::NameTooLong
                                ? CdCode::OutputPathBad
                            : error == Error::FileExists ? CdCode::OutputExists
                                                         : CdCode::OutputNotCreated;
        return answer(status, code, Subsystem::System, toNumber(error));
    }
    const StreamWriter write = [&](u64 offset, Bytes bytes) {
        const kernel::Transfer written = file->writeAt(offset, bytes);
        if (!written)
            return PackFailure{CdCode::FilePackFailed, toNumber(written.error)};
        if (written.count != bytes.size())
            return PackFailure{CdCode::FilePackFailed, kShortWrite};
        return PackFailure{};
    };
    const PackFailure failure = packThrough(handle, document, className, byReference, progress, data, write,
                                            directories, files, length);
    if (failure) {
        (void)file->close();
        (void)kernel::deleteFile(output);
        return answer(status, failure);
    }
    if (const Error error = file->close(); failed(error)) {
        (void)kernel::deleteFile(output);
        return answer(status, CdCode::FileNotClosed, Subsystem::System, toNumber(error));
    }
    return 0;
}

extern "C" u16 CDGETOBJECTSIZE(CdClassList* handle, const char* document, const char* className,
                               u16 byReference, u32* length, u32* fileBytes, u32* directories, u32* files,
                               CdStatus& status)
{
    begin(status);
    PackCounts counts;
    const PackFailure failure = estimateSize({handle->classes,
                                              std::string{orEmpty(document)},
                                              std::string{orEmpty(className)},
                                              byReference != 0,
                                              {}},
                                             counts);
    if (failure)
        return answer(status, failure);
    put(length, counts.length);
    put(fileBytes, counts.fileBytes);
    put(directories, counts.directories);
    put(files, counts.files);
    return 0;
}

namespace {

/// The class's conversion module may hand a converted file in the document's place.
std::string convertedDocument(CdClassList* handle, const ClassEntry& entry, const std::string& document)
{
    if (entry.conversionModule.empty())
        return document;
    const auto module = kernel::Module::load(entry.conversionModule);
    if (!module)
        return document;
    const auto convert = module->entry<CdClassConvert>("CdClassConvert");
    if (!convert)
        return document;
    std::string path(kPathBuffer, '\0');
    if ((*convert)(handle, document.c_str(), path.data(), static_cast<u16>(path.size())) != 0)
        return document;
    path.resize(strnlen(path.data(), path.size()));
    return path.empty() ? document : path;
}

u16 storeConverted(CdClassList* handle, const ClassEntry& entry, u32* object, const std::string& given,
                   u8 storageClass, u8 classId, const StorageTarget& target, CdStatus& status)
{
    const std::string document = convertedDocument(handle, entry, given);
    LmsStatus services;
    if (entry.conversion != Conversion::ContentClass) {
        char name[kConvertedNameSize] = {};
        if (const Code code = callSync(LMSFILETOPTOCA, &services, document.c_str(), u16{0}, target.groupId,
                                       &storageClass, name);
            code != Code::Ok)
            return answer(status, CdCode::ConversionFailed, Subsystem::Services, servicesCode(code));
        *object = static_cast<u32>(services.ulValue);
        return 0;
    }
    std::string copy;
    if (const Error error = uniqueFile(target.volumePath, {}, "tmp", copy); failed(error))
        return answer(status, CdCode::MemberNotCreated, Subsystem::System, toNumber(error));
    if (const Error error = kernel::copyFile(document, copy); failed(error)) {
        (void)kernel::deleteFile(copy);
        return answer(status, CdCode::CopyFailed, Subsystem::None, toNumber(error));
    }
    const std::string place = target.volumeSubPath + std::string{kernel::fileNameOf(copy)};
    if (const Code code = callSync(LmsCatalogClsObj, &services, classId, target.volumeName.c_str(),
                                   target.serial, target.groupId, place.c_str(), document.c_str(), u16{1},
                                   AccessMode::Normal, kNoCancel, kCloseAgain, nullptr);
        code != Code::Ok) {
        // A refused catalog leaves the copy to us, though its tagging may have replaced the file; one whose
        // record could not be removed again still needs it.
        if (code != Code::CatalogIncomplete)
            (void)kernel::deleteFile(copy);
        return answer(status, CdCode::ClassObjectFailed, Subsystem::Services, servicesCode(code));
    }
    *object = static_cast<u32>(services.ulValue);
    return 0;
}

} // namespace

extern "C" u16 CDLMSCREATEOBJECT(CdClassList* handle, u32* object, u16 convert, const char* volumeName,
                                 u32 volumeSerial, u8 storageClass, u16 groupId, const char* document,
                                 const char* className, u16 byReference, CdProgress progress, void* data,
                                 u32* directories, u32* files, u32* length, CdStatus& status)
{
    begin(status);
    *object = 0;
    if (!findClass(handle->classes, orEmpty(className)))
        return answer(status, CdCode::UnknownClass);
    const ClassEntry& entry = *findClass(handle->classes, orEmpty(className));
    // A class without a conversion is packed, flag or not.
    const bool converting = convert != 0 && entry.conversion != Conversion::None;
    const bool asClassObject = converting && entry.conversion == Conversion::ContentClass;
    LmsStatus services;
    StorageTarget target;
    if (groupId != 0)
        if (const Code code = groupNameById(groupId, target.groupName, services); code != Code::Ok)
            return answer(status, CdCode::TargetFailed, Subsystem::Services, servicesCode(code));
    target.volumeName = std::string{orEmpty(volumeName)}.substr(0, kLongestVolumeName);
    if (!target.volumeName.empty())
        target.serialText = formatText("%04X:%04X", volumeSerial >> 16, volumeSerial & 0xFFFF);
    u8 classId = 0;
    if (!converting || asClassObject) {
        std::string contentClass = asClassObject ? entry.contentClassModule : std::string{kCodedHandler};
        if (const Code code = findContentClass(false, true, contentClass, classId, services);
            code != Code::Ok)
            return answer(status, CdCode::TargetFailed, Subsystem::Services, servicesCode(code));
        if (classId == 0)
            return answer(status, converting ? CdCode::NoConversionClass : CdCode::NoContentClass);
    }
    std::string failedCall;
    if (const TargetResult result = resolveStorageTarget(asClassObject, false, target, services, failedCall);
        result != TargetResult::Resolved) {
        const u16 beneath = result == TargetResult::CallFailed    ? servicesCode(services.usReturnCode)
                            : result == TargetResult::NoSuchGroup ? servicesCode(Code::BadStorageGroup)
                                                                  : servicesCode(Code::BadVolumeName);
        answer(status, CdCode::TargetFailed, Subsystem::Services, beneath);
        // The caller is told which part of the target failed, and the status block says it was the target.
        return static_cast<u16>(result);
    }
    if (converting)
        return storeConverted(handle, entry, object, std::string{orEmpty(document)}, storageClass, classId,
                              target, status);
    if (const Code code = callSync(LmsCreateObject, &services, classId, target.volumeName.c_str(),
                                   target.serial, storageClass, target.groupId, orEmpty(document).data(),
                                   AccessMode::Normal, kNoCancel, kKeepOpen);
        code != Code::Ok)
        return answer(status, CdCode::TargetFailed, Subsystem::Services, servicesCode(code));
    const auto made = static_cast<HOBJ>(services.ulValue);
    const auto access = static_cast<HOBJACC>(services.usAux);
    const StreamWriter write = [&](u64 offset, Bytes bytes) {
        LmsStatus call;
        Code code = callSync(LmsSeekObject, &call, access, SeekOrigin::Start, static_cast<i32>(offset));
        u32 written = 0;
        if (code == Code::Ok)
            code = callSync(LmsWriteObject, &call, access, bytes.data(), static_cast<u32>(bytes.size()),
                            &written);
        if (code == Code::Ok && written != bytes.size())
            code = Code::NoMemory;
        return code == Code::Ok ? PackFailure{} : PackFailure{CdCode::ObjectPackFailed, servicesCode(code)};
    };
    const PackFailure failure = packThrough(handle, document, className, byReference, progress, data, write,
                                            directories, files, length);
    LmsStatus closing;
    if (failure) {
        callSync(LmsCloseObject, &closing, access, kDiscardChanges);
        callSync(LmsDeleteObject, &closing, made);
        if (failure.code == CdCode::ObjectPackFailed)
            return answer(status, failure.code, Subsystem::Services, failure.system);
        return answer(status, failure);
    }
    if (const Code code = callSync(LmsCloseObject, &closing, access, kCommitChanges); code != Code::Ok) {
        callSync(LmsDeleteObject, &closing, made);
        return answer(status, CdCode::ObjectNotClosed, Subsystem::Services, servicesCode(code));
    }
    *object = made;
    return 0;
}

extern "C" u16 CDLMSCREATETEMP(CdClassList* handle, u32 object, const char* root, const char* variable,
                               CdTemp** temp, CdStatus& status)
{
    begin(status);
    *temp = nullptr;
    LmsStatus services;
    if (const Code code = callSync(LmsOpenObject, &services, static_cast<HOBJ>(object), OpenMode::Read,
                                   AccessMode::Normal, u16{0}, u16{0}, kNoCancel);
        code != Code::Ok)
        return answer(status, code == Code::BadObjectHandle ? CdCode::NoSuchObject : CdCode::ObjectNotOpened,
                      Subsystem::Services, servicesCode(code));
    const auto access = static_cast<HOBJACC>(services.usAux);
    const StreamReader read = [&](u64 offset, MutableBytes bytes) {
        LmsStatus call;
        Code code = callSync(LmsSeekObject, &call, access, SeekOrigin::Start, static_cast<i32>(offset));
        u32 got = 0;
        if (code == Code::Ok)
            code = callSync(LmsReadObject, &call, access, bytes.data(), static_cast<u32>(bytes.size()), &got);
        if (code == Code::Ok && got != bytes.size())
            code = Code::EndOfObject;
        return code == Code::Ok ? PackFailure{} : PackFailure{CdCode::ObjectNotRead, servicesCode(code)};
    };
    std::unique_ptr<CdTemp> made;
    const PackFailure failure = unpackThrough(handle, read, root, variable, made);
    LmsStatus closing;
    const Code closed = callSync(LmsCloseObject, &closing, access, kDiscardChanges);
    if (failure)
        return failure.code == CdCode::ObjectNotRead
                   ? answer(status, failure.code, Subsystem::Services, failure.system)
                   : answer(status, failure);
    if (closed != Code::Ok) {
        if (!made->document.byReference)
            (void)deleteTree(made->document.baseDirectory);
        return answer(status, CdCode::ObjectNotClosed, Subsystem::Services, servicesCode(closed));
    }
    *temp = made.release();
    return 0;
}

extern "C" u16 CDFILECREATETEMP(CdClassList* handle, const char* packed, const char* root,
                                const char* variable, CdTemp** temp, CdStatus& status)
{
    begin(status);
    *temp = nullptr;
    if (!packed || !*packed) {
        u64 position = 0;
        std::unique_ptr<CdTemp> made;
        if (const PackFailure failure =
                unpackThrough(handle, standardInputReader(position), root, variable, made))
            return answer(status, failure);
        *temp = made.release();
        return 0;
    }
    auto file = kernel::File::open(
        packed, {kernel::Access::Read, kernel::Disposition::OpenExisting, kernel::Deny::Write});
    if (!file) {
        const Error error = file.error();
        const CdCode code =
            error == Error::NotFound || error == Error::PathNotFound || error == Error::FileExists
                ? CdCode::PackedFileNotFound
            : error == Error::NameTooLong ? CdCode::OutputPathBad
                                          : CdCode::PackedFileNotOpened;
        return answer(status, code, Subsystem::System, toNumber(error));
    }
    const StreamReader read = [&](u64 offset, MutableBytes bytes) {
        const kernel::Transfer got = file->readAt(offset, bytes);
        if (!got)
            return PackFailure{CdCode::PackedFileNotRead, toNumber(got.error)};
        if (got.count != bytes.size())
            return PackFailure{CdCode::PackedFileNotRead, kShortRead};
        return PackFailure{};
    };
    std::unique_ptr<CdTemp> made;
    const PackFailure failure = unpackThrough(handle, read, root, variable, made);
    if (failure)
        return answer(status, failure);
    if (const Error error = file->close(); failed(error)) {
        if (!made->document.byReference)
            (void)deleteTree(made->document.baseDirectory);
        return answer(status, CdCode::FileNotClosed, Subsystem::System, toNumber(error));
    }
    *temp = made.release();
    return 0;
}

extern "C" u16 CDREMOVETEMP(CdTemp* temp, CdStatus& status)
{
    begin(status);
    std::unique_ptr<CdTemp> owned{temp};
    if (!temp || temp->document.byReference)
        return 0;
    // Only a directory that an unpack made: never one that a stream named.
    const std::string& base = temp->document.baseDirectory;
    if (base.size() >= 4 && equalsIgnoringCase(std::string_view{base}.substr(base.size() - 4), ".tmp"))
        if (const Error error = deleteTree(base); failed(error))
            return answer(status, CdCode::TempNotRemoved, Subsystem::System, toNumber(error));
    return 0;
}

extern "C" u16 CDEXECCLASSPROG(CdTemp* temp, CdStatus& status)
{
    begin(status);
    const ClassEntry& entry = *temp->document.entry;
    // Only installed programs start here, by their bare names; none means the command processor.
    std::string program = entry.program.empty() ? std::string{kCommandProcessor} : entry.program;
    if (program.find_first_of("\\:") != std::string::npos)
        return answer(status, CdCode::ProgramNotStarted, Subsystem::System, toNumber(Error::NotFound));
    // The template is split first and each word filled in after, so an insert with blanks stays one word.
    const std::vector<std::string> inserts = {temp->document.documentPath(),
                                              temp->document.documentName,
                                              temp->document.baseDirectory,
                                              entry.name,
                                              "",
                                              "",
                                              "",
                                              "",
                                              ""};
    kernel::Arguments arguments;
    for (const std::string_view word : splitText(entry.parameters, ' '))
        if (!word.empty())
            arguments.push_back(kernel::fillInserts(word, inserts));
    kernel::LaunchOptions options;
    options.firstFrame.state = entry.windowState == kWindowInvisible   ? kernel::FrameStart::Invisible
                               : entry.windowState == kWindowMaximized ? kernel::FrameStart::Maximized
                               : entry.windowState == kWindowMinimized ? kernel::FrameStart::Minimized
                                                                       : kernel::FrameStart::Visible;
    if (entry.positionGiven)
        options.firstFrame.place = kernel::FramePlace{entry.x, entry.y, entry.width, entry.height};
    auto child = kernel::ChildProcess::start(program, arguments, options);
    if (!child)
        return answer(status, CdCode::ProgramNotStarted, Subsystem::System, toNumber(child.error()));
    temp->processId = child->id();
    temp->sessionId = static_cast<u16>(child->id());
    temp->program.emplace(std::move(*child));
    return 0;
}

extern "C" u16 CDTERMCLASSPROG(CdTemp* temp, CdStatus& status)
{
    begin(status);
    if (temp->processId == 0 || !temp->program)
        return 0;
    // Asked again each second for as long as the program is there to be asked.
    while (!failed(kernel::requestProcessEnd(temp->processId))) {
        const auto ended = temp->program->wait(kEndWait);
        if (ended || ended.error() != Error::TimedOut)
            break;
    }
    temp->program.reset();
    temp->processId = 0;
    temp->sessionId = 0;
    return 0;
}

extern "C" u16 CDGETCLASSBITMAP(CdTemp* temp, const char** bitmap, CdStatus& status)
{
    begin(status);
    std::string name = temp->document.entry ? temp->document.entry->bitmap : std::string{};
    if (!name.empty() && name.find_first_of("\\:") == std::string::npos) {
        const auto found =
            kernel::searchPath(kernel::kProgramPathVariable, name, kernel::SearchCurrentDirectory::First);
        if (!found)
            return answer(status, CdCode::ProgramNotStarted, Subsystem::System, toNumber(found.error()));
        name = *found;
    }
    temp->bitmap = std::move(name);
    *bitmap = temp->bitmap->c_str();
    return 0;
}

} // namespace lumaris::coded
