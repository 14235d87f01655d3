// Filing into folders, and listing and counting what a folder or a workbasket holds.
#include "outside/item-manager/engine/rules.h"

namespace lumaris {
namespace oim {

/// It keeps only a place, and no view of the database, so the container may change or go meanwhile.
struct Listing {
    // Copied when the listing is opened, so that later calls need nothing but the handle.
    sql::Item container;
    Filter filter;
    // Atomic because calls on several threads may use the same handle.
    std::atomic<i64> lastPlace = 0;
};

} // namespace oim

using namespace oim;

namespace {

// The caller chooses the code for a failure: filing reports UnknownFolder, removal reports
// FolderGone. An item that exists but is not a folder gets the same code as one that is missing.
sql::Item existingFolder(Context& context, const ItemId& id, Code otherwise)
{
    const auto folder = sql::findItem(context.db, id);
    if (!folder || folder->type != ItemType::Folder)
        refuse(otherwise, id.text());
    return *folder;
}

// Folders and workbaskets pass; a document holds nothing that could be listed or counted.
sql::Item existingContainer(Context& context, const ItemId& id)
{
    const sql::Item container = existingItem(context, id);
    if (container.type == ItemType::Document)
        refuse(Code::InvalidRequest, id.text() + " is a document");
    return container;
}

Answer addToFolder(Context& context, const ItemId& folderId, const ItemId& itemId)
{
    sql::Item folder = existingFolder(context, folderId, Code::UnknownFolder);
    const sql::Item item = existingItem(context, itemId);
    // Compares keys, so a folder cannot be filed in itself. Workbaskets are items too and would
    // otherwise pass existingItem().
    if (item.type == ItemType::Workbasket || item.key == folder.key)
        refuse(Code::InvalidRequest, itemId.text() + " cannot be filed there");
    if (!sql::linkToFolder(context.db, folder.key, itemId))
        refuse(Code::AlreadyInFolder);
    if (item.type == ItemType::Document)
        noteFiledDocument(context, folder, item.classId);
    return {};
}

// The lenient form of addToFolder(): an item that cannot be linked is passed over where the single
// call refuses. The caller learns from the count alone that some were left out; three items of
// which one is already there give 2.
Answer insertIntoFolder(Context& context, const ItemId& folderId, std::span<const ItemId> items)
{
    const sql::Item folder = existingFolder(context, folderId, Code::UnknownFolder);
    size_t added = 0;
    for (const ItemId& item : items) {
        if (item != folderId && sql::linkToFolder(context.db, folder.key, item))
            ++added;
    }
    // Limited before the cast, since a bare cast to u16 would turn 65537 into 1.
    return {.aux = static_cast<u16>(std::min<size_t>(added, kLargestCount))};
}

Answer removeFromFolder(Context& context, const ItemId& folderId, const ItemId& itemId)
{
    const sql::Item folder = existingFolder(context, folderId, Code::FolderGone);
    const sql::Item item = existingItem(context, itemId);
    // The hold that matters is the one on the folder, whose contents change, and not one on the
    // item.
    requireNotHeld(context, folder);
    if (!sql::unlinkFromFolder(context.db, folder.key, item.key))
        refuse(Code::NotInFolder);
    return {};
}

// Reads on from the place where the last batch ended, which is 0 for a new listing. The end is
// reported as a refusal and not as an empty list, so a caller repeats the call until it gets
// EndOfContents.
Answer nextBatch(Context& context, Listing& listing)
{
    const sql::Batch batch =
        sql::contentsAfter(context.db, listing.container, listing.filter, listing.lastPlace);
    if (batch.items.empty())
        refuse(Code::EndOfContents);
    std::vector<ItemInfo> entries(batch.items.size());
    std::ranges::transform(batch.items, entries.begin(), describe);
    Answer answer = answerList(entries);
    // Moved on only once the answer is built. If building it fails, the place stays and the next
    // call reads the same entries again.
    listing.lastPlace = batch.lastPlace;
    return answer;
}

Answer listContents(Context& context, const ItemId& id, TocHandle* handle, const Filter& filter)
{
    if (!handle)
        refuse(Code::InvalidRequest, "no place for the handle");
    // The handle goes both ways: 0 opens a listing, and any other value continues one. When
    // continuing, the id and filter of this call are ignored in favour of those kept in the
    // listing.
    if (*handle != 0)
        return nextBatch(context, *context.session.listings().get(*handle));

    // Done when a listing is opened and not again for its later batches.
    wakeDueItems(context);
    const auto listing = std::make_shared<Listing>();
    listing->container = existingContainer(context, id);
    listing->filter = filter;
    // Read before the handle is given out. For an empty container this refuses, so no listing is
    // left in the table and the caller's handle stays 0.
    Answer answer = nextBatch(context, *listing);
    *handle = context.session.listings().add(listing);
    return answer;
}

} // namespace

Code OIMADDFOLDERITEM(const ItemId& idFolder, const ItemId& idItem, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return addToFolder(context, idFolder, idItem); });
}

Code OIMINSERTFOLDERITEMS(const ItemId& idFolder, std::span<const ItemId> items, u16 fOptions,
                          NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The capture copies the folder id, but of the items only the span; the caller's array must
    // stay valid until the work has run.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return insertIntoFolder(context, idFolder, items); });
}

Code OIMREMOVEFOLDERITEM(const ItemId& idFolder, const ItemId& idItem, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return removeFromFolder(context, idFolder, idItem); });
}

Code OIMGETTOC(const ItemId& idContainer, TocHandle* phToc, Filter filter, u16 fOptions, NotifyHandle hNotify,
               u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [=](Context& context) { return listContents(context, idContainer, phToc, filter); });
}

Code OIMCLOSETOC(TocHandle hToc, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [=](Context& context) {
                                        // 0 is the handle of a listing that was never opened, so
                                        // closing it succeeds and does nothing.
                                        if (hToc != 0)
                                            context.session.listings().take(hToc);
                                        return Answer{};
                                    });
}

// The stop semaphore is not used, so a count cannot be interrupted through it.
Code OIMTOCCOUNT(const ItemId& idContainer, Filter filter, kernel::SemaphoreHandle /*hStop*/, u16 fOptions,
                 NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
            wakeDueItems(context);
            // An empty container is no error here, unlike in OIMGETTOC.
            return Answer{
                .aux = sql::countContents(context.db, existingContainer(context, idContainer), filter)};
        });
}

} // namespace lumaris
