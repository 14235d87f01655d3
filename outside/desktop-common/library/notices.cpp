#include "outside/desktop-common/notices.h"

#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/dialog.h"

namespace lumaris {
namespace {

win::Answer busyDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    if (message.id == win::msg::kInitDialog) {
        dialog.setWord(0, message.second);
        dialog.child(shared::kBusyText).setText(dialog.data<BusyRecord>()->text);
        return 0;
    }
    if (message.id == win::msg::kCommand) {
        if (win::CommandEvent::from(message).id == win::kDialogCancel) {
            dialog.data<BusyRecord>()->semCancel.clear();
            dialog.hide();
        }
        return 0;
    }
    return win::defaultDialogProc(message);
}

} // namespace

win::Answer LibMakeReply(u16 code, u32 value)
{
    static_assert(sizeof(uptr) == sizeof(u64));
    return uptr{value} << ReplyValue::kValueShift | code;
}

win::Param LibMakeNotify(u16 code, u32 first, u32 second)
{
    auto* record = static_cast<NotifyValue*>(LibMemAlloc(sizeof(NotifyValue), nullptr));
    if (record)
        *record = {code, first, second};
    return record;
}

void LibTakeNotify(win::Param notify, NotifyValue& value)
{
    const kernel::SegmentPtr<NotifyValue> record{notify.as<NotifyValue*>()};
    value = record ? *record : NotifyValue{.code = 1};
}

BusyRecord* LibBusyCreate(win::Window owner, std::string_view text, ErrorChain* pChain)
{
    auto busy = std::make_unique<BusyRecord>();
    busy->ulLogEntry = pChain ? *pChain : 0;
    busy->semCancel.set();
    busy->owner = owner;
    busy->text = text;
    return busy.release();
}

void LibBusyShow(BusyRecord* busy)
{
    if (!busy || busy->dialog)
        return;
    busy->dialog = win::loadDialog({.resources = &desktopResources(),
                                    .id = shared::kBusyDialog,
                                    .procedure = busyDialogProc,
                                    .owner = busy->owner,
                                    .data = busy});
    busy->dialog.show();
    busy->dialog.activate();
}

void LibBusyHide(BusyRecord* busy)
{
    if (busy && busy->dialog)
        std::exchange(busy->dialog, {}).destroy();
}

void LibBusyDestroy(BusyRecord* busy)
{
    const std::unique_ptr<BusyRecord> owned{busy};
    LibBusyHide(busy);
}

} // namespace lumaris
