// Making, describing, checking out and deleting items.
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"
#include "platform/kernel/text.h"

#include <set>

namespace lumaris {

using namespace oim;

namespace {

Answer createItem(Context& context, ItemType type, ClassId classId, std::span<const AttrValue> values)
{
    // Workbaskets are refused here because they also need a name and a limit; OIMCREATEWORKBASKET
    // makes them.
    if (type != ItemType::Folder && type != ItemType::Document)
        refuse(Code::InvalidValue, "item type");
    existingName(context, sql::Kind::Class, classId);
    // Comes before the values, which are stored under the new item's key.
    const sql::Item item = sql::insertItem(context.db, type, classId, kernel::localTime());

    std::set<AttrId> given;
    for (const AttrValue& value : values) {
        // The first value given for an attribute wins. Of "a" and then "b" for attribute 100, "a"
        // is stored and "b" is passed over without being checked.
        if (!given.insert(value.usAttrId).second)
            continue;
        const sql::Attribute attribute = writableAttribute(context.db, classId, value.usAttrId);
        // An empty text arrives here as no value, not as an empty one.
        sql::storeValue(context.db, item.key, attribute.id, storableValue(attribute, textOf(value.pszValue)));
    }
    return answerRecord(item.id);
}

Answer deleteItem(Context& context, const ItemId& id)
{
    const sql::Item item = changeableItem(context, id);
    // The objects are deleted only after the commit, since an item whose deletion is backed out
    // still refers to them. Their numbers are read while the item still exists; 0 means there is
    // none.
    for (const AttrId attribute : {kAttrObject, kAttrNoteObject}) {
        if (const u32 object = objectOf(context, item, attribute))
            context.connection.deleteAfterCommit(object);
    }
    if (item.workbasket != sql::kNoItem)
        sql::countDeparture(context.db, item.workbasket);
    sql::deleteItem(context.db, item.key);
    return {};
}

Answer crossReference(Context& context, const ItemId& id, XrefKind kind)
{
    const sql::Item item = existingItem(context, id);
    // An item can be in several folders but in one workbasket at most, so the other branch gives a
    // list of one, or an empty answer.
    if (kind == XrefKind::Folders)
        return answerList(sql::foldersOf(context.db, item.key));
    if (item.workbasket == sql::kNoItem)
        return {};
    return answerList(std::vector{idOf(context, item.workbasket)});
}

Answer snapshot(Context& context, const ItemId& id)
{
    const sql::Item item = existingItem(context, id);
    const std::vector<sql::Attribute> attributes = sql::attributesOfClass(context.db, item.classId);
    const std::map<AttrId, std::string> values = sql::valuesOf(context.db, item.key);

    // An upper limit: the loop counts the text of all stored values, including those of attributes
    // that the class does not list and that are therefore not copied.
    size_t size = ReplyBlock::roomFor<ItemSnapshot>() + ReplyBlock::roomFor<SnapshotAttr>(attributes.size());
    for (const auto& [attribute, text] : values)
        size += ReplyBlock::roomForText(text);
    ReplyBlock block{size};
    ItemSnapshot& reply = block.add<ItemSnapshot>().front();
    // Room for the records is taken first, and is filled while the texts are added to the same
    // block.
    const std::span<SnapshotAttr> attrs = block.add<SnapshotAttr>(attributes.size());
    std::ranges::transform(attributes, attrs.begin(), [&](const sql::Attribute& attribute) {
        const auto value = values.find(attribute.id);
        // An attribute without a value still gets an entry, with a null text, so the reply shows
        // all attributes of the class.
        return SnapshotAttr{attribute.id, attribute.type,
                            value != values.end() ? block.addText(value->second) : nullptr};
    });
    reply = {
        .info = describe(item),
        .idWorkbasket = idOf(context, item.workbasket),
        .created = item.created,
        .ulObject = objectOf(context, item, kAttrObject),
        .ulNoteObject = objectOf(context, item, kAttrNoteObject),
        .attrs = attrs,
    };
    return block.answer();
}

Answer checkOut(Context& context, const ItemId& id)
{
    const u16 user = context.session.actor().number;
    // A holder of 0 means that nobody holds the item, so an identity with number 0 could not be
    // recorded as holding it.
    if (user == 0)
        refuse(Code::InvalidRequest, "only a user can check an item out");
    const sql::Item item = changeableItem(context, id);
    // A second checkout by the same user is refused with a code of its own and leaves no line in
    // the history.
    if (item.holder == user)
        refuse(Code::AlreadyCheckedOut);
    sql::storeHolder(context.db, item.key, user);
    record(context, item, "Checked out");
    return {};
}

Answer checkIn(Context& context, const ItemId& id)
{
    // Not changeableItem(), because the item is expected to be held here, perhaps by somebody
    // else.
    const sql::Item item = existingItem(context, id);
    if (item.holder == 0)
        refuse(Code::NotCheckedOut);
    // One copy serves the test and the history line, so both speak of the same actor even if
    // another thread calls actAs() meanwhile.
    const Actor actor = context.session.actor();
    // With user 7 as holder, 7 may check in; 9 may do so only with mayCheckInAll, and the history
    // then says it was for another user.
    if (item.holder != actor.number && !actor.mayCheckInAll)
        refuseAsHeld(item.holder, Hold::CheckedOut);
    sql::storeHolder(context.db, item.key, 0);
    // `item` was read before the holder was cleared, so it still names the former one.
    record(context, item, item.holder == actor.number ? "Checked in" : "Checked in for another user");
    return {};
}

Answer listHistory(Context& context, const ItemId& id, kernel::SemaphoreHandle hCancel)
{
    std::string text;
    // The lines leave through `text`; the answer returned inside is only a placeholder.
    readUntilCancelled(context, hCancel, [&] {
        for (const sql::HistoryLine& line : sql::historyOf(context.db, existingItem(context, id).key)) {
            // Short user ids are padded to eight characters so that the events line up; longer
            // ones are not cut.
            text += formatText("%s  %-8s  %s", momentText(line.time).c_str(), line.userId.c_str(),
                               line.event.c_str());
            text += '\0';
        }
        return Answer{};
    });
    // Reached when the item exists but nothing was recorded for it; a missing item is refused
    // earlier, by existingItem().
    if (text.empty())
        refuse(Code::NoHistory);

    // The NUL that ends the whole text is the empty line.
    kernel::SegmentPtr<void> lines = answerText(text).reply;
    // The size includes the closing NUL: two lines of 30 characters take 31 bytes each, and with
    // the last NUL 63.
    Answer answer = answerRecord(History{static_cast<u32>(text.size() + 1), static_cast<char*>(lines.get())});
    // Let go only after the record that points to the text exists. Had building it failed, `lines`
    // would still have freed the text.
    std::ignore = lines.release();
    return answer;
}

} // namespace

Code OIMCREATEITEM(ItemType usType, ClassId usClass, std::span<const AttrValue> values, u16 fOptions,
                   NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // Neither the array nor the texts it points to are copied, so both must stay valid until
        // the item is made.
        return createItem(context, usType, usClass, values);
    });
}

Code OIMDELETEITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return deleteItem(context, idItem); });
}

Code OIMGETITEMINFO(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [=](Context& context) { return answerRecord(describe(existingItem(context, idItem))); });
}

Code OIMGETITEMTYPE(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    // The type fits in `aux`, so the caller gets no reply block to free.
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [=](Context& context) { return Answer{.aux = toNumber(existingItem(context, idItem).type)}; });
}

Code OIMGETITEMXREF(const ItemId& idItem, XrefKind usKind, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              [=](Context& context) { return crossReference(context, idItem, usKind); });
}

Code OIMITEMSNAPSHOT(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              [=](Context& context) { return snapshot(context, idItem); });
}

Code OIMCHECKOUTITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return checkOut(context, idItem); });
}

Code OIMCHECKINITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return checkIn(context, idItem); });
}

// The mode is ignored: the history is listed the same way whatever is passed.
Code OIMLISTHISTORY(const ItemId& idItem, u16 /*usMode*/, kernel::SemaphoreHandle hCancel, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [=](Context& context) { return listHistory(context, idItem, hCancel); });
}

} // namespace lumaris
