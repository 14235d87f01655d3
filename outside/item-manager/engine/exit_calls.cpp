/*
 * Lets a separately loaded module take part in two decisions: what a save stores, and where an
 * item goes when its workbasket is full. Each call looks the exit up by name, passes it plain data
 * and lets requireAccepted() turn a refusal into an exception. For a save, the stored values and
 * the pending changes are merged into text buffers that the exit may edit, and its edits flow back
 * into the caller's Changes, so this has to run before they are stored.
 */
#include "outside/item-manager/engine/exit_calls.h"

#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"
#include "outside/item-manager/exits.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"

namespace lumaris::oim {
namespace {

constexpr const char* kSaveExit = "SAVERECORDUSEREXIT";
constexpr const char* kOverloadExit = "OVERLOADTRIGGERUSEREXIT";

/// It has kIntegerLength digits, from which an exit learns the size of the buffer.
constexpr u64 kLargestInteger = 9'999'999'999'999'999;

template <typename Function>
Function* findExit(const Context& context, const char* name)
{
    const std::string& moduleName = context.session.exitModule();
    if (moduleName.empty())
        return nullptr;
    const auto module = kernel::Module::load(moduleName);
    if (!module)
        refuse(Code::ExitRefused, moduleName + ": " + std::string{kernel::describe(module.error())});
    // A module need not have both exits: a missing entry gives null, just as an unnamed module
    // does, and the caller goes on without it.
    return module->entry<Function>(name).valueOr(nullptr);
}

void requireAccepted(Context& context, u16 result, const char* exitName)
{
    // Checked ahead of the result, so that a broken transaction is reported even when the exit
    // accepts.
    context.connection.requireUnbrokenTransaction();
    if (result != kExitAccepts)
        refuse(Code::ExitRefused, exitName);
}

struct Field {
    sql::Attribute attribute;
    // Read back from the buffer after the copy, not taken from the source, so a value that did not
    // fit is not mistaken for an edit by the exit.
    std::string given;
    std::vector<char> buffer;
};

std::vector<Field> fieldsOf(Context& context, const sql::Item& item, const Changes& changes)
{
    std::map<AttrId, std::string> values = sql::valuesOf(context.db, item.key);
    for (const auto& [id, value] : changes.values)
        values[id] = value ? value->text : "";

    std::vector<Field> fields;
    for (const sql::Attribute& attribute :
         sql::attributesOfClass(context.db, changes.newClass.value_or(item.classId))) {
        std::vector<char> buffer(longestValue(attribute.type, attribute.length) + size_t{1});
        copyText(buffer, values[attribute.id]);
        fields.push_back({attribute, std::string{fieldText(buffer)}, std::move(buffer)});
    }
    return fields;
}

IndexEntry entryFor(Field& field)
{
    const AttrType type = field.attribute.type;
    const bool isInteger = type == AttrType::Integer || type == AttrType::LongInteger;
    // The entry points into the field's own buffer, so the fields must stay alive and in place
    // until the exit returns. A buffer of 21 characters is announced as 20, which leaves room for
    // the end mark.
    return {field.attribute.id, type, isInteger ? kLargestInteger : field.buffer.size() - 1,
            field.buffer.data()};
}

} // namespace

void runSaveExit(Context& context, const ItemId& id, Changes& changes)
{
    auto* exit = findExit<decltype(SAVERECORDUSEREXIT)>(context, kSaveExit);
    if (!exit)
        return;

    const sql::Item item = changeableItem(context, id);
    std::vector<Field> fields = fieldsOf(context, item, changes);
    std::vector<IndexEntry> entries(fields.size());
    std::ranges::transform(fields, entries.begin(), entryFor);
    requireAccepted(context, exit(id, {item.classId, changes.newClass.value_or(item.classId), entries}),
                    kSaveExit);

    for (const Field& field : fields) {
        // Untouched fields stay out of the changes; an edited one replaces what the caller had
        // asked for.
        if (const std::string_view left = fieldText(field.buffer); left != field.given)
            changes.values[field.attribute.id] = storableValue(field.attribute, left);
    }
}

ItemId runOverloadExit(Context& context, const ItemId& id, const ItemId& fullWorkbasket)
{
    // An exit that moves the item itself must not set itself off again.
    if (context.connection.isCalledByExit())
        return {};
    ItemId other;
    if (auto* exit = findExit<decltype(OVERLOADTRIGGERUSEREXIT)>(context, kOverloadExit))
        requireAccepted(context, exit(id, TriggerKind::WorkbasketFull, fullWorkbasket, fullWorkbasket, other),
                        kOverloadExit);
    return other;
}

} // namespace lumaris::oim
