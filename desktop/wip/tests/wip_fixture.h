// A furnished office with two workbaskets and a workflow through them, and a stand-in for the list
// window and its user, so that the operations can be run without windows.
#pragma once

#include "desktop/wip/ids.h"
#include "desktop/wip/operations.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "platform/kernel/text.h"
#include "tests/support/desktop_machine.h"

#include <deque>

namespace lumaris::wip::test {

using namespace lumaris::test;

// Runs workbasket operations without windows, with a scripted user in place of the list window.
// SetUp furnishes the baskets and the workflow, select builds the ProcessBlock that a list would
// hand over, and run passes it to runOperation with the callbacks of the scripted owner. A test
// queues the answers before run and afterwards reads the questions, the reported entries and the
// results. Questions and reports pile up over several runs, while the results start empty each
// time.
struct Question {
    StringId message = 0;
    std::vector<std::string> inserts;
};

/// Answers each box with the next of `answers`, or Cancel when none is left, and notes what it asked.
struct ScriptedOwner {
    std::deque<win::BoxAnswer> answers;
    std::vector<Question> asked;
    std::vector<ItemResultEntry> reported;

    // The ask and report callbacks hold the address of this owner, so it must stay in place for as
    // long as the link is used.
    OwnerLink link()
    {
        return {
            .window = {},
            .ask =
                [this](StringId message, u32, win::WindowId, const std::vector<std::string>& inserts) {
                    asked.push_back({message, inserts});
                    if (answers.empty())
                        return win::BoxAnswer::Cancel;
                    const win::BoxAnswer answer = answers.front();
                    answers.pop_front();
                    return answer;
                },
            .describe = [](const ItemId& id) { return std::optional<std::string>{"row " + id.text()}; },
            .report =
                [this](std::vector<ItemResultEntry> entries) {
                    reported.insert(reported.end(), entries.begin(), entries.end());
                },
            .exitRecord = [](const ItemId&) { return DetachedExitRecord{}; },
        };
    }

    std::vector<StringId> messages() const
    {
        std::vector<StringId> ids;
        for (const Question& question : asked)
            ids.push_back(question.message);
        return ids;
    }
};

class WipOffice : public DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        intake = makeWorkbasket("Intake");
        review = makeWorkbasket("Review");
        archive = makeWorkbasket("Archive");
        flow = makeWorkflow("Approval", {intake, review, archive});
    }

    /// The block of a list that shows `container`, with the items selected, as the admin.
    std::shared_ptr<ProcessBlock> select(std::vector<ItemId> ids, ItemId container = {}, u16 user = 0)
    {
        auto block = std::make_shared<ProcessBlock>();
        block->library = Library::acquire(nullptr);
        EXPECT_TRUE(block->library);
        block->usUserNumber = user == 0 ? office.admin : user;
        block->userText = std::to_string(block->usUserNumber);
        // Level 1 stands unless the profile read puts another number here, and userLevel is true
        // for every number but 1.
        i32 level = 1;
        LibProfileReadNum(profile::userSection(block->usUserNumber), profile::Name::AccessLevel, level,
                          nullptr);
        block->userLevel = level != 1;
        block->idContainer = container;
        block->selection.ids = std::move(ids);
        // Each id gets one entry in items, in the order of the ids. A failed query still adds a
        // default entry, so that both lists keep the same length and the same index means the same
        // item.
        for (const ItemId& id : block->selection.ids) {
            oim::Reply reply;
            ItemState item;
            if (reply.call(OIMGETITEMINFO, id) == Code::Ok) {
                const auto* info = reply.as<oim::ItemInfo>();
                item = {stateOf(*info), std::string{fieldText(info->szHolder)}, info->usClass};
            }
            block->items.push_back(item);
            block->fsCombined |= item.flags;
        }
        block->semStop.set();
        return block;
    }

    Outcome run(u16 command, ProcessBlock& block)
    {
        // Cleared here so that a test which runs several commands sees the entries of the last
        // one; chain carries over.
        results.clear();
        if (block.items.size() == block.count())
            block.semStop.set();
        return runOperation(command, block, user.link(), results, &chain);
    }

    // The serial number rises with each call, so the first document of a test is numbered "1" and
    // the next "2".
    ItemId document() { return makeDocument(office.invoice, {{office.number, std::to_string(++serial)}}); }

    ItemId intake, review, archive;
    oim::WorkflowId flow = 0;
    ScriptedOwner user;
    std::vector<ItemResultEntry> results;
    ErrorChain chain = 0;
    int serial = 0;
};

} // namespace lumaris::wip::test
