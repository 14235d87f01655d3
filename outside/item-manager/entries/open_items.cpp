// Items that are open by handle, and the changes that wait in a handle until it is saved.
#include "outside/item-manager/engine/exit_calls.h"
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"

namespace lumaris {
namespace oim {

/// Keeps other processes from changing an item.
class UpdateLock {
public:
    // When lockItem names another holder, the refusal leaves the constructor by an exception, so
    // the destructor does not run and unlockItem is not called for an item that this object never
    // took.
    UpdateLock(Session& session, sql::ItemKey item) : presence_(session.presence()), item_(item)
    {
        if (const auto other = presence_.lockItem(item, session.actor().number))
            refuseAsHeld(*other, Hold::OpenForUpdate);
    }
    // A copy would call unlockItem a second time for the same item, so the lock is built in place
    // and stays where it is.
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock() { presence_.unlockItem(item_); }

    /// Refuses a change while another process has taken the item, as one may after a database server
    /// came back before this process did.
    void requireHeld() const
    {
        if (const auto other = presence_.otherUpdater(item_))
            refuseAsHeld(*other, Hold::OpenForUpdate);
    }

private:
    Presence& presence_;
    sql::ItemKey item_;
};

/// It keeps no copy of the item, so it reads what is stored now unless it has a change of its own.
struct OpenItem {
    ItemId id;
    // Empty for a handle that is open for reading. It is set before the handle is handed out and
    // not changed afterwards, so it can be tested without the mutex.
    std::optional<UpdateLock> updateLock;
    std::recursive_mutex mutex; ///< for the changes; the exit of a save may use the handle again
    Changes changes;
};

} // namespace oim

using namespace oim;

namespace {

// An update open is refused outright while another process has the item. A read open still yields
// a usable handle then, and tells the caller through OpenedWhileHeld. The handle is added last, so
// a refusal leaves none behind.
Answer openItem(Context& context, const ItemId& id, ItemAccess access)
{
    const auto open = std::make_shared<OpenItem>();
    open->id = id;
    Code code = Code::Ok;
    if (access == ItemAccess::Update)
        open->updateLock.emplace(context.session, changeableItem(context, id).key);
    else if (isHeldByAnother(context, existingItem(context, id)))
        code = Code::OpenedWhileHeld;
    return {code, context.session.openItems().add(open), {}};
}

/// The item, with the class that the handle will give it.
sql::Item itemSeenThrough(Context& context, const OpenItem& open)
{
    sql::Item item = existingItem(context, open.id);
    item.classId = open.changes.newClass.value_or(item.classId);
    return item;
}

// Three cases: no entry in the changes reads the stored value, an entry with a value gives its
// text, and an entry without one hides the stored value and reads as absent.
std::optional<std::string> valueSeenThrough(Context& context, const OpenItem& open, sql::ItemKey key,
                                            AttrId attribute)
{
    const auto change = open.changes.values.find(attribute);
    if (change == open.changes.values.end())
        return sql::findValue(context.db, key, attribute);
    return change->second ? std::optional{change->second->text} : std::nullopt;
}

std::optional<std::string> readAttribute(Context& context, const OpenItem& open, AttrId attribute)
{
    const sql::Item item = itemSeenThrough(context, open);
    switch (attribute) {
    case kAttrClass:
        return std::to_string(item.classId);
    case kAttrWorkflow:
        return std::to_string(item.workflow);
    case kAttrHolder:
        return std::to_string(item.holder);
    case kAttrInWorkflow:
        return item.state == WorkflowState::InWorkflow ? "1" : "0";
    case kAttrCreationTime:
        return timeText(item.created);
    case kAttrCreationDate:
        return dateText(item.created);
    // Reads the same value as kAttrObject, waiting changes included, but gives "0" where that has
    // none.
    case kAttrObjectOrZero:
        return valueSeenThrough(context, open, item.key, kAttrObject).value_or("0");
    default:
        // The attribute is checked against the class the handle will give the item. With stored
        // class 5 and a waiting change to 6, attributes are looked up in 6 even before the save.
        return valueSeenThrough(context, open, item.key,
                                writableAttribute(context.db, item.classId, attribute).id);
    }
}

/// Runs `change` on the handle's item, which must be open for update.
template <typename Change>
Answer changeOpenItem(Context& context, ItemHandle handle, Change change)
{
    // The order matters: the handle must be open for update, the item must still be held, and then
    // the mutex is taken before `change` touches the waiting changes. An exception from `change`
    // passes on to the caller.
    const auto open = context.session.openItems().get(handle);
    if (!open->updateLock)
        refuse(Code::InvalidRequest, "the item is open for reading");
    open->updateLock->requireHeld();
    const std::lock_guard guard{open->mutex};
    change(*open);
    return {};
}

// Runs inside the write that save() starts and looks the item up again there, since its class or
// state may have changed after the handle was opened.
Answer storeChanges(Context& context, const ItemId& id, const Changes& changes)
{
    const sql::Item item = changeableItem(context, id);
    const ClassId classId = changes.newClass.value_or(item.classId);
    // The class goes first, so that the values are stored for an item already in its new class. A
    // waiting class equal to the stored one changes nothing.
    if (classId != item.classId)
        sql::changeClass(context.db, item.key, classId);
    for (const auto& [attribute, value] : changes.values) {
        // What was written for a class that the item has left again goes the way of its stored values.
        if (objectAttribute(attribute) || sql::findAttributeInClass(context.db, classId, attribute))
            sql::storeValue(context.db, item.key, attribute, value);
    }
    return {};
}

// The mutex is held from the test for changes until they are cleared, so a write from another
// thread cannot land in between and be cleared unsaved.
void save(Context& context, OpenItem& open)
{
    const std::lock_guard guard{open.mutex};
    // With nothing waiting, neither the exit nor a write is run. A handle open for reading ends
    // here, as changeOpenItem lets no change into it.
    if (!open.changes.newClass && open.changes.values.empty())
        return;
    // The exit works on a copy, and what is stored is that copy as the exit leaves it. If the exit
    // or the write throws, the handle still has its own changes for another save.
    Changes changes = open.changes;
    runSaveExit(context, open.id, changes);
    context.connection.write([&] { return storeChanges(context, open.id, changes); });
    open.changes = {};
}

} // namespace

Code OIMOPENITEM(const ItemId& idItem, ItemAccess usAccess, u16 fOptions, NotifyHandle hNotify,
                 u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [=](Context& context) { return openItem(context, idItem, usAccess); });
}

Code OIMREADITEMATTR(ItemHandle hItem, AttrId usAttrId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const auto open = context.session.openItems().get(hItem);
        const std::lock_guard guard{open->mutex};
        return answerText(readAttribute(context, *open, usAttrId));
    });
}

// The value waits in the handle, so this needs just read access to the database. The text is taken
// from the caller's pointer before the work is handed to serve.
Code OIMWRITEITEMATTR(ItemHandle hItem, AttrId usAttrId, const char* pszValue, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=, text = textOf(pszValue)](Context& context) {
            return changeOpenItem(context, hItem, [&](OpenItem& open) {
                const ClassId classId = itemSeenThrough(context, open).classId;
                // Checked against the waiting class, so an attribute found just in a new class can
                // be written once OIMCHANGEINDEXCLASS has been called. A refusal here leaves an
                // earlier waiting value as it was; otherwise the last write wins.
                const auto value = storableValue(writableAttribute(context.db, classId, usAttrId), text);
                open.changes.values[usAttrId] = value;
            });
        });
}

Code OIMCHANGEINDEXCLASS(ItemHandle hItem, ClassId usClass, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        return changeOpenItem(context, hItem, [&](OpenItem& open) {
            // Called for its check alone: the item may have been deleted since the handle was
            // opened.
            existingItem(context, open.id);
            existingName(context, sql::Kind::Class, usClass);
            // Values already waiting are kept. After a write in class 5, a change to 6 and a
            // change back to 5, the value is still stored by the save.
            open.changes.newClass = usClass;
        });
    });
}

Code OIMSAVEITEM(ItemHandle hItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [=](Context& context) {
                                        save(context, *context.session.openItems().get(hItem));
                                        return Answer{};
                                    });
}

Code OIMCLOSEITEM(ItemHandle hItem, CloseMode usMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                  LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [=](Context& context) {
                                        // `open` keeps the update lock alive through the save; the
                                        // lock goes with the last reference to the item. In a mode
                                        // other than Save, the waiting changes are dropped with
                                        // it.
                                        const auto open = context.session.openItems().take(hItem);
                                        if (usMode == CloseMode::Save)
                                            save(context, *open);
                                        return Answer{};
                                    });
}

} // namespace lumaris
