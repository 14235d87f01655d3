// A list window for the tests: a frame whose client answers the list's messages from its own fields and
// hands the work-in-process menu to a Process window, as the real list does.
#pragma once

#include "desktop/common/document_window.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/process_manager.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"
#include "platform/window/driver.h"

#include <mutex>

namespace lumaris::wip::test {

struct StandInList {
    std::mutex lock;
    std::vector<ItemId> selected;
    ItemId shown;          ///< What the list shows; a workbasket, or empty.
    u16 selectionCode = 0; ///< What the list answers when it is asked for its selection.
    std::vector<ItemResultEntry> received;
    win::Frame frame;
    win::Window client;
    win::Window process;

    std::vector<ItemResultEntry> results()
    {
        const std::scoped_lock held{lock};
        return received;
    }

    void select(std::vector<ItemId> ids, ItemId container = {})
    {
        const std::scoped_lock held{lock};
        selected = std::move(ids);
        shown = container;
        received.clear();
    }

    /// Greys the menu as the Process window decides, as before a pull-down opens.
    void initMenu() const { client.send(win::msg::kInitMenu, listmenu::kProcessMenu, frame.menu()); }
};

/// Where the pictures of the windows go, when a developer asks for them.
inline void picture(const win::Driver& driver, win::Window window, const std::string& name)
{
    if (const char* directory = std::getenv("LUMARIS_SCREENS"))
        driver.saveScreenshot(window, std::string{directory} + "/" + name + ".png");
}

inline StandInList* theList = nullptr;

inline win::Answer standInProc(const win::Message& message)
{
    StandInList& list = *theList;
    switch (message.id) {
    case listmenu::kProcessMenu:
        return 0;
    case listmsg::kQuerySelection: {
        const std::scoped_lock held{list.lock};
        const win::Answer answer = answerSelection(message, list.selected);
        answer.as<SelectionReply*>()->code = list.selectionCode;
        return answer;
    }
    case listmsg::kQueryContainer: {
        const std::scoped_lock held{list.lock};
        message.first.as<ContainerRecord*>()->id = list.shown;
        return 0;
    }
    case listmsg::kQueryWorkbasket:
        return list.shown.empty() ? win::Answer{} : win::Answer{&list.shown};
    case listmsg::kItemResults: {
        auto entries = takeItemResults(message);
        const std::scoped_lock held{list.lock};
        list.received.insert(list.received.end(), entries.begin(), entries.end());
        return 0;
    }
    case listmsg::kDescribeItem: {
        auto* description = message.first.as<ItemDescription*>();
        copyText(description->text, "Invoice " + description->id.text().substr(12));
        return 1;
    }
    case listmsg::kQueryExitRecord:
        return 0;
    case listmsg::kCheckAvailability:
        message.first.as<AvailabilityCheck*>()->answerFlags = AvailabilityCheck::kGoOn;
        return 0;
    case win::msg::kInitMenu:
        return list.process.send(message);
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        if (id == listmenu::kSaveLogPlacement)
            return list.process.send(message);
        if (id >= listmenu::kCheckIn && id <= listmenu::kActivityLogIfAvailable)
            return list.process.send(id);
        return 0;
    }
    default:
        return win::defaultProc(message);
    }
}

/// Makes the list and its Process window on the calling thread.
inline void makeStandInList(StandInList& list, u16 userNumber)
{
    theList = &list;
    win::registerClass("StandInList", {standInProc});
    list.frame = win::createFrame({.title = "Invoices", .clientClass = "StandInList"});
    list.client = list.frame.client();
    // As the real list, which answers help for the windows inside it.
    LibHelpAttach(list.frame, nullptr);
    using win::menuItem;
    list.frame.menu().insert(
        win::submenu(listmenu::kProcessMenu, "~Process",
                     {
                         menuItem(listmenu::kForward, "~Forward..."),
                         menuItem(listmenu::kPend, "~Pend..."),
                         menuItem(listmenu::kActivate, "~Activate"),
                         menuItem(listmenu::kSetPriority, "P~riority..."),
                         menuItem(listmenu::kStartWorkflow, "~Start workflow..."),
                         menuItem(listmenu::kChangeWorkflow, "C~hange workflow..."),
                         menuItem(listmenu::kCompleteWorkflow, "C~omplete workflow..."),
                         menuItem(listmenu::kRemoveFromWorkflow, "Remove from work~flow..."),
                         menuItem(listmenu::kRemoveFromWorkbasket, "Remove from ~workbasket..."),
                         menuItem(listmenu::kCheckIn, "Check ~in"),
                         menuItem(listmenu::kCheckOut, "Check ~out"),
                         menuItem(listmenu::kActivityLog, "Activity ~log"),
                         menuItem(listmenu::kActivityLogIfAvailable, "Activity log (~pages)"),
                     }));
    list.frame.place(win::Rect{40, 40, 760, 520});
    list.frame.activate();
    ErrorChain chain = 0;
    list.process = WIPCREATEPROCESSMGR(list.client, userNumber, &chain);
}

} // namespace lumaris::wip::test
