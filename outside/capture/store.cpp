/*
 * Stores scanned pages as one document and, for storeDocument, files it as an item under an index
 * class and perhaps in a workbasket. Filer resolves the names first, then has NewDocument write
 * the pages, then creates the item that points to the document. Errors travel as a thrown Failure,
 * which the two public functions turn into a Stored with object 0. Until its kept flag is set,
 * NewDocument deletes what it created, so a failure at a late step takes the document away again.
 */
#include "outside/capture/store.h"

#include "access/class_object.h"
#include "access/content_class.h"
#include "access/normalized_page.h"
#include "access/page_record.h"
#include "codeddata/exits/lookups.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "pages/page/records.h"
#include "platform/kernel/module.h"
#include "store/catalog.h"

#include <algorithm>

namespace lumaris::capture {
namespace {

constexpr u16 kStorageGroup = 1;
/// The import program's message that names the class of items awaiting indexing.
constexpr const char* kImportMessages = "LM2IMPRT.MSG";
constexpr u16 kDefaultClassMessage = 30;

struct Failure {
    std::string text;
};

std::string callFailed(const char* call, Code code)
{
    return std::string{call} + " answered " + std::to_string(toNumber(code));
}

// Passes on only a lookup that failed as a call. A name that does not exist is no failure here:
// the result stays 0 or empty, and the caller tests for that.
void checkLookup(const std::optional<coded::LookupFailure>& failure)
{
    if (failure)
        throw Failure{callFailed(failure->call, failure->code)};
}

// Codes other than the three listed, such as the 3 that ScannedPage starts with, count as raw
// rows, and pageOf then inverts them if they are bilevel.
Compression storedCompression(const ScannedPage& page)
{
    switch (page.compression) {
    case 128:
        return Compression::Group3OneDimensional;
    case 129:
        return Compression::Group3TwoDimensional;
    case 130:
        return Compression::Group4;
    default:
        return Compression::None;
    }
}

/// One page of the document: the pels as the driver gave them, but for raw bilevel rows, whose white the
/// drivers write as 1 and the store as 0.
access::PageRecord pageOf(const ScannedPage& scanned)
{
    // A header without a resolution gives 0, which would divide by zero below.
    const u32 dpi = std::max<u32>(scanned.dpi, 1);
    // Extents are fractions of an inch. Multiplying before dividing keeps the part inches: 1700
    // pels at 200 dpi give 8.5 times kUnitsPerInch over kUnitsPerInch, not 8.
    const RatioPair extents{{scanned.width * pages::kUnitsPerInch / dpi, pages::kUnitsPerInch},
                            {scanned.lines * pages::kUnitsPerInch / dpi, pages::kUnitsPerInch}};
    LmsStatus status;
    const NormPageAttrs attributes{.extents = extents};
    if (const Code code = LmcCreateNormPage(&attributes, &status); code != Code::Ok)
        throw Failure{callFailed("LmcCreateNormPage", code)};
    access::PageRecord page{status.valueAs<PageMemory>()};

    const Compression compression = storedCompression(scanned);
    // Only raw bilevel rows need a copy of their own; the services copy the pels in either case.
    std::vector<u8> inverted;
    if (scanned.bits == 1 && compression == Compression::None)
        for (const u8 byte : scanned.data)
            inverted.push_back(static_cast<u8>(~byte));
    // An empty copy means that none was needed. For a bilevel page without data both vectors are
    // empty, so the choice makes no difference.
    const std::vector<u8>& data = inverted.empty() ? scanned.data : inverted;
    // The drivers' tables are red, green and blue; the store's blue, green and red.
    std::vector<u8> table;
    // A table needs three bytes for each pel value: 48 at 4 bits, 768 at 8. scanBatch hands over
    // 768 or none, so at 4 bits only the first 48 are read. A shorter table is left out
    // altogether.
    if (scanned.bits > 1 && scanned.bits <= 8 && scanned.table.size() >= (size_t{3} << scanned.bits))
        for (size_t i = 0; i < (size_t{1} << scanned.bits); ++i)
            table.insert(table.end(),
                         {scanned.table[i * 3 + 2], scanned.table[i * 3 + 1], scanned.table[i * 3]});
    // The description only points into the table, which therefore has to live until
    // LmcCreateNormImgSeg returns.
    const NormImageDesc description{.compression = compression,
                                    .bitsPerPel = scanned.bits,
                                    .rowBytes = scanned.lineBytes,
                                    .dataLength = static_cast<u32>(data.size()),
                                    .width = scanned.width,
                                    .height = scanned.lines,
                                    .resolution = {{dpi, 1}, {dpi, 1}},
                                    .colourTable = table.empty() ? nullptr : table.data()};
    const NormImageContent content{
        .pels = {static_cast<u16>(scanned.width), static_cast<u16>(scanned.lines)}};
    // The area has the page's own extents, so the image covers the whole page.
    const NormImageArea area{.sizes = extents};
    if (const Code code =
            LmcCreateNormImgSeg(page.get(), &description, &content, &area, data.data(), &status);
        code != Code::Ok)
        throw Failure{callFailed("LmcCreateNormImgSeg", code)};
    return page;
}

/// A new document, deleted again unless it is kept.
class NewDocument {
public:
    NewDocument() = default;
    // Two copies would each delete the same object.
    NewDocument(const NewDocument&) = delete;
    NewDocument& operator=(const NewDocument&) = delete;
    // Also runs when store throws halfway. An object still open is closed first, with its changes
    // discarded, and then deleted. The answers are ignored, since the failure being reported is
    // the earlier one.
    ~NewDocument()
    {
        if (kept || object == 0)
            return;
        LmsStatus status;
        if (handle != 0)
            callSync(LmsCloseClsObj, &status, handle, kDiscardChanges);
        callSync(LmsDeleteObject, &status, object);
    }

    void store(const std::vector<ScannedPage>& pages)
    {
        LmsStatus status;
        const Code created = callSync(LmsCreateClsObj, &status, kModcaClass, nullptr, 0U, u8{0},
                                      kStorageGroup, nullptr, AccessMode::Normal, kNoCancel, kKeepOpen);
        if (created != Code::Ok)
            throw Failure{callFailed("LmsCreateClsObj", created)};
        // Both values must be taken before the next call reuses status. From here on the
        // destructor has something to delete.
        object = static_cast<HOBJ>(status.ulValue);
        handle = status.usAux;
        for (const ScannedPage& scanned : pages) {
            // The services free the page once they have it.
            PageMemory* page = pageOf(scanned).release();
            if (const Code code =
                    callSync(LmsPutObjPage, &status, handle, &page, kAppendPage, kInsertPage, kFreePage);
                code != Code::Ok)
                throw Failure{callFailed("LmsPutObjPage", code)};
        }
        if (const Code code = callSync(LmsCloseClsObj, &status, handle, kCommitChanges); code != Code::Ok)
            throw Failure{callFailed("LmsCloseClsObj", code)};
        // Cleared only after the commit succeeded, so the destructor neither closes twice nor
        // forgets a handle whose close failed. The document is still not kept: that is for the
        // caller to decide.
        handle = 0;
    }

    HOBJ object = 0;
    ClassObjectHandle handle = 0;
    bool kept = false;
};

class Filer {
public:
    Filer(const std::vector<ScannedPage>& pages, const Filing& filing) : pages_(pages), filing_(filing) {}

    Stored run()
    {
        LmsStatus status;
        // fileItem logs off under the same condition, so a caller's session is neither opened nor
        // ended here.
        if (!filing_.callersSession)
            if (const Code code = oim::logOn(oim::Role::Import, oim::kLogonShared, &status); code != Code::Ok)
                throw Failure{callFailed("OimLogon", code)};
        // Names come first so that a mistyped class or attribute is refused before anything is
        // stored.
        findNames();
        storeObject();
        fileItem();
        // Reached only when the item is filed. A throw before this destroys the Filer, and
        // document_ deletes the object.
        document_.kept = true;
        return {object_, workbasketName_, {}};
    }

private:
    void findNames()
    {
        std::string className = filing_.indexClass;
        if (className.empty()) {
            const auto text = kernel::loadMessage(kImportMessages, kDefaultClassMessage);
            className = text ? *text : std::string{};
            // Blanks and line ends after the message text would otherwise become part of the class
            // name.
            while (!className.empty() && (className.back() == ' ' || className.back() == '\n'))
                className.pop_back();
        }
        checkLookup(lookups_.classNamed(className, indexClass_));
        if (indexClass_ == 0)
            throw Failure{"There is no index class " + className + "."};
        // Holds the first place for the object's handle, which is not known until the pages are
        // stored; fileItem fills it in.
        values_.push_back({oim::kAttrObject, ""});
        for (const auto& [name, text] : filing_.values) {
            std::string attributeName = name;
            oim::AttrId attribute = 0;
            checkLookup(lookups_.attributeNamed(attributeName, attribute));
            bool found = false;
            u16 flags = 0;
            if (attribute != 0)
                checkLookup(lookups_.attributeInClass(indexClass_, attribute, found, flags));
            // An unknown attribute skips the second lookup and leaves found false, so it gets the
            // same message as one that belongs to another class.
            if (!found)
                throw Failure{"The class " + className + " has no attribute " + name + "."};
            values_.push_back({attribute, text});
        }
        if (!filing_.workbasket.empty()) {
            workbasketName_ = filing_.workbasket;
            checkLookup(lookups_.workbasketNamed(workbasketName_, workbasket_));
            if (workbasket_.empty())
                throw Failure{"There is no workbasket " + filing_.workbasket + "."};
        }
    }

    void storeObject()
    {
        document_.store(pages_);
        object_ = document_.object;
    }

    void fileItem()
    {
        const std::string handle = std::to_string(object_);
        std::vector<oim::AttrValue> list;
        // The list borrows its strings from values_ and handle, so neither may change before the
        // item is created.
        for (const auto& [attribute, text] : values_)
            list.push_back({attribute, text.c_str()});
        list.front().pszValue = handle.c_str();
        oim::Reply reply;
        if (const Code code = reply.call(OIMCREATEITEM, oim::ItemType::Document, indexClass_, list);
            code != Code::Ok)
            throw Failure{callFailed("OimCreateItem", code)};
        // Copied out now because the same reply serves the calls that follow.
        const ItemId item = reply.id();
        // Deletes the item before the throw leads to the deletion of the document it points to. A
        // separate Reply is used and its answer dropped, so the code reported is that of the call
        // that failed.
        const auto undo = [&](const char* call, Code code) {
            oim::Reply{}.call(OIMDELETEITEM, item);
            throw Failure{callFailed(call, code)};
        };
        if (!workbasket_.empty()) {
            const Code code =
                reply.call(OIMADDWORKBASKETITEM, workbasket_, item, i16{0}, oim::Confirmed::Yes);
            // An item already in the workbasket is where it was meant to go, so that answer counts
            // as success.
            if (code != Code::Ok && code != Code::AlreadyInWorkbasket)
                undo("OimAddWorkBasketItem", code);
        }
        if (filing_.callersSession)
            return;
        // Logging off is part of the filing: if it fails, the item and the document are undone as
        // well.
        if (const Code code = reply.call(OIMLOGOFF); code != Code::Ok)
            undo("OimLogoff", code);
    }

    struct Value {
        oim::AttrId attribute;
        std::string text;
    };

    const std::vector<ScannedPage>& pages_;
    const Filing& filing_;
    coded::Lookups lookups_{true};
    oim::ClassId indexClass_ = 0;
    std::vector<Value> values_;
    ItemId workbasket_;
    std::string workbasketName_;
    NewDocument document_;
    HOBJ object_ = 0;
};

} // namespace

// The Filer is a temporary, so its clean-up has finished by the time the handler builds the
// answer. Exceptions other than Failure pass through to the caller.
Stored storeDocument(const std::vector<ScannedPage>& pages, const Filing& filing)
{
    try {
        return Filer{pages, filing}.run();
    } catch (const Failure& failure) {
        return {0, {}, failure.text};
    }
}

// Stores the document alone: no logon, no item and no workbasket, so the caller has to hold on to
// the returned object to find it again.
Stored storePages(const std::vector<ScannedPage>& pages)
{
    try {
        NewDocument document;
        document.store(pages);
        document.kept = true;
        return {document.object, {}, {}};
    } catch (const Failure& failure) {
        return {0, {}, failure.text};
    }
}

} // namespace lumaris::capture
