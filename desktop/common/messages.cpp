// Both ends of the messages whose parameters own memory. What is never delivered is freed by the window
// layer.
#include "desktop/browsers/query_form.h"
#include "desktop/common/document_window.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

// Null when there is no memory. The caller owns the segment until it releases it into a message.
template <typename T>
kernel::SegmentPtr<T[]> copyToSegment(std::span<const T> elements)
{
    auto segment = kernel::makeSegmentArray<T>(elements.size());
    if (segment)
        std::ranges::copy(elements, segment.get());
    return segment;
}

template <typename T>
std::vector<T> takeFromSegment(T* elements, size_t count)
{
    // Owned before the vector is made, so the segment is freed even if that allocation throws. The
    // count is not used for a null pointer.
    const kernel::SegmentPtr<T[]> owned{elements};
    return elements ? std::vector<T>(elements, elements + count) : std::vector<T>{};
}

/// A QueryNotice on its way.
struct PackedNotice {
    u16 count;
    oim::ClassId usClass;
    win::Window window;
    oim::ListKind listKind;
    ErrorChain chain;
    // A segment of its own, which QueryNotice::take frees separately from this record.
    ItemId* ids;
    size_t idCount;
};

} // namespace

// Frees the value behind the first parameter, so a message can be taken once only.
PartResult PartResult::take(const win::Message& message)
{
    NotifyValue value;
    LibTakeNotify(message.first, value);
    return {message.second.as<PartKind>(), value.code, value.first, value.second};
}

bool PartResult::post(win::Window owner, win::MessageId id) const
{
    // If the message is not delivered, taking it and dropping the result frees what LibMakeNotify
    // made.
    return owner.post({owner, id, LibMakeNotify(code, first, second), kind},
                      [](const win::Message& message) { PartResult::take(message); });
}

QueryNotice QueryNotice::take(const win::Message& message)
{
    const kernel::SegmentPtr<PackedNotice> packed{message.second.as<PackedNotice*>()};
    // A notice may carry a code alone; the other fields then keep their defaults.
    if (!packed)
        return {.code = message.first.as<QueryCode>()};
    return {.code = message.first.as<QueryCode>(),
            .count = packed->count,
            .ids = takeFromSegment(packed->ids, packed->idCount),
            .usClass = packed->usClass,
            .window = packed->window,
            .listKind = packed->listKind,
            .chain = packed->chain};
}

bool QueryNotice::post(win::Window owner) const
{
    auto packed = kernel::makeSegment<PackedNotice>();
    auto copiedIds = copyToSegment<ItemId>(ids);
    // Both segments are checked before either is released, so when one allocation fails the other
    // is still freed here.
    if (!packed || !copiedIds)
        return false;

    *packed = {count, usClass, window, listKind, chain, copiedIds.release(), ids.size()};
    // From here the message owns both segments, and take frees them on either path.
    return owner.post({owner, query::kNotice, code, packed.release()},
                      [](const win::Message& message) { QueryNotice::take(message); });
}

std::optional<SelectionReply> querySelection(win::Window list, SelectionHeader& selection)
{
    // Cleared first, so that a window that is gone leaves an empty selection and not the one from
    // an earlier query.
    selection.ids.clear();
    const kernel::SegmentPtr<SelectionReply> reply{
        list.send(listmsg::kQuerySelection, &selection).as<SelectionReply*>()};
    // The ids come back in the caller's header, the reply in a segment that is freed here. A null
    // answer means that no one replied.
    return reply ? std::optional{*reply} : std::nullopt;
}

win::Answer answerSelection(const win::Message& message, std::vector<ItemId> ids)
{
    // The header belongs to the sender, which waits in send, so it can be filled in place.
    message.first.as<SelectionHeader*>()->ids = std::move(ids);
    return kernel::makeSegment<SelectionReply>().release();
}

// Gives a default id when the list answers null or the call does not run.
ItemId queryWorkbasket(win::Window list)
{
    // The id is the list's own, so it is copied on the list's thread, where it cannot change meanwhile.
    ItemId id;
    list.call([&] {
        if (const auto* shown = list.send(listmsg::kQueryWorkbasket).as<const ItemId*>())
            id = *shown;
    });
    return id;
}

bool sendItemResults(win::Window list, std::span<const ItemResultEntry> entries)
{
    if (entries.empty())
        return true;
    auto copy = copyToSegment(entries);
    // Released only inside the call: if the list is gone and the call does not run, the copy is
    // still owned here and is freed. Once sent, it is the receiver's to take.
    return copy && list.call([&] { list.send(listmsg::kItemResults, copy.release(), entries.size()); });
}

bool postItemResults(win::Window list, std::span<const ItemResultEntry> entries)
{
    if (entries.empty())
        return true;
    ItemResultEntry* copy = copyToSegment(entries).release();
    // A null copy stops before the post, and an undelivered one is freed by takeItemResults.
    return copy && list.post({list, listmsg::kItemResults, copy, entries.size()},
                             [](const win::Message& message) { takeItemResults(message); });
}

std::vector<ItemResultEntry> takeItemResults(const win::Message& message)
{
    return takeFromSegment(message.first.as<ItemResultEntry*>(), message.second.as<size_t>());
}

std::optional<std::string> describeItem(win::Window list, const ItemId& id)
{
    ItemDescription description{.id = id};
    // The list writes the text into this local structure, which is read only after a nonzero
    // answer.
    if (!list.send(listmsg::kDescribeItem, &description))
        return std::nullopt;
    return std::string{fieldText(description.text)};
}

DetachedExitRecord queryExitRecord(win::Window list, const ItemId& id)
{
    ExitRecord* record = nullptr;
    // The pointer counts only with a nonzero answer; otherwise the result holds null. The returned
    // object takes over the record and its values.
    return DetachedExitRecord{list.send(listmsg::kQueryExitRecord, &record, &id) ? record : nullptr};
}

u16 keysHelpPanel(win::Window list)
{
    constexpr u16 kDocumentMode = 1;
    constexpr u16 kFormMode = 3;
    // Only the low word holds the mode. Modes 1 and 3 have panels of their own; any other answer,
    // 0 included, gets the list's panel.
    switch (list.send(listmsg::kQueryKeysHelpMode).low()) {
    case kDocumentMode:
        return shared::kDocumentKeysHelp;
    case kFormMode:
        return shared::kFormKeysHelp;
    default:
        return shared::kListKeysHelp;
    }
}

} // namespace lumaris
