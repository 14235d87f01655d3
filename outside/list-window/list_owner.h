// What a list window answers for the windows that it owns, and for whoever looks for a list: the messages,
// their records, and both ends of each that needs more than a cast. Any thread may ask.
//
// The routines are part of the static library desktop-common.
#pragma once

#include "desktop/forms/exit_record.h"
#include "platform/window/message.h"

namespace lumaris {

namespace listmsg {

/// first: `const char*`, the open item's key value, for its title.
inline constexpr win::MessageId kKeyValueChanged = 19106;
/// first: SelectionHeader*. See querySelection() and answerSelection().
inline constexpr win::MessageId kQuerySelection = 19108;
/// first: ContainerRecord*. Answers 0 for success.
inline constexpr win::MessageId kQueryContainer = 19109;
/// Answers a `const ItemId*`, the workbasket that the list shows, or null.
inline constexpr win::MessageId kQueryWorkbasket = 19111;
/// Sent or posted. first: a segment of ItemResultEntry, which the list frees; second: their number.
inline constexpr win::MessageId kItemResults = 19112;
/// Sent to the frame. first: ListRecord*, which receives the id that it shows; second: the asker's process
/// id. Answers 0 for success.
inline constexpr win::MessageId kQueryShownId = 19117;
/// Posted when the index form's errors window was hidden. second: 1.
inline constexpr win::MessageId kErrorsWindowHidden = 19118;
/// first: ItemDescription*. Answers nonzero when it has written the text.
inline constexpr win::MessageId kDescribeItem = 19119;
/// first: a GroupOf. The query answers the open item's storage group; the other has it in `second`.
inline constexpr win::MessageId kQueryStorageGroup = 19120;
inline constexpr win::MessageId kSetStorageGroup = 19121;
/// first: ExitRecord**; second: `const ItemId*`. Goes on to the index form if that shows the item. Answers
/// nonzero when it has stored a record.
inline constexpr win::MessageId kQueryExitRecord = 19122;
/// first: AvailabilityCheck*. Answers 0, kAskUser or an error code.
inline constexpr win::MessageId kCheckAvailability = 19123;
/// first: the class that the user has chosen in the index form.
inline constexpr win::MessageId kClassChanged = 19130;
/// See keysHelpPanel().
inline constexpr win::MessageId kQueryKeysHelpMode = 19133;
/// first: UserRights*.
inline constexpr win::MessageId kQueryRights = 19135;

} // namespace listmsg

struct SelectionHeader {
    std::vector<ItemId> ids; ///< In the order of the rows.
};

struct SelectionReply {
    u16 code = 0;
    ErrorChain chain = 0;
};

/// Nothing when the list did not answer. With code 0 the header is filled.
std::optional<SelectionReply> querySelection(win::Window list, SelectionHeader& selection);
win::Answer answerSelection(const win::Message& message, std::vector<ItemId> ids);

struct ContainerRecord {
    u16 code = 0;
    ItemId id; ///< Empty when the list shows nothing.
    u16 fIsFolder = 0;
    ErrorChain chain = 0;
};

inline bool queryContainer(win::Window list, ContainerRecord& record)
{
    record = {};
    return !list.send(listmsg::kQueryContainer, &record);
}

/// Empty unless the list shows a workbasket.
ItemId queryWorkbasket(win::Window list);

enum class ItemResult : u16 {
    RemovedFromFolder = 1,
    AddedToFolder = 2,
    Left = 11, ///< It has left the list's container, or exists no more.
    Changed = 13,
    Activated = 14,
    Suspended = 15,
    WorkflowCompleted = 16,
    RemovedFromWorkflow = 17,
    WorkflowStarted = 18,
    WorkflowChanged = 19,
};

struct ItemResultEntry {
    ItemResult code = ItemResult::Changed;
    ItemId id;

    bool operator==(const ItemResultEntry&) const = default;
};

/// No entries make no message. False without memory, or when the list is gone.
bool sendItemResults(win::Window list, std::span<const ItemResultEntry> entries);
bool postItemResults(win::Window list, std::span<const ItemResultEntry> entries);

/// Frees what the message carries, so call it exactly once.
std::vector<ItemResultEntry> takeItemResults(const win::Message& message);

struct ItemDescription {
    ItemId id;
    char text[64] = {};
};

/// From the item's row, so it also serves for an item that is gone.
std::optional<std::string> describeItem(win::Window list, const ItemId& id);

enum class GroupOf : u16 { Document = 0, Note = 1 };

/// Null unless the list's index form shows the item.
DetachedExitRecord queryExitRecord(win::Window list, const ItemId& id);

struct AvailabilityCheck {
    static constexpr u16 kGoOn = 0x4;
    static constexpr u16 kAskUser = 1;
    static constexpr StringId kForActivityLog = 2311;

    ItemId id;
    StringId purpose = kForActivityLog;
    u16 flags = kGoOn;
    u16 answerFlags = 0;
};

/// The help panel that explains the keys of a dialog over this list.
u16 keysHelpPanel(win::Window list);

struct UserRights {
    u16 fileRoom = 0;
    u16 workbaskets = 0;
};

inline UserRights queryRights(win::Window list)
{
    UserRights rights;
    list.send(listmsg::kQueryRights, &rights);
    return rights;
}

} // namespace lumaris
