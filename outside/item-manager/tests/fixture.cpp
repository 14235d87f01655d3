/*
 * Provides a second process that logs on, takes something and holds it, so that tests can meet
 * another session. The helper reports "ready" only after its action is done, and otherProcess
 * waits for that line before it returns.
 */
#include "outside/item-manager/tests/fixture.h"

namespace lumaris::test {

HELPER_PROCESS(holdSomething)
{
    joinOffice(arguments.at(0));
    const std::string& action = arguments.at(1);
    const ItemId item = ItemId::fromText(arguments.at(2));
    if (action == "checkout")
        mustCall(OIMCHECKOUTITEM, item);
    if (action == "open")
        openItem(item);
    // The transaction stays open, so the entry remains uncommitted while the helper waits.
    if (action == "write") {
        mustCall(OIMSTARTTRANSACTION);
        mustCall(OIMWRITEPROFILE, "Uncommitted", "Key", "Value");
    }
    tellParent("ready");
    awaitParent();
    return 0;
}

Process otherProcess(const std::string& userId, const std::string& action, const ItemId& item)
{
    Process process = Process::helper("holdSomething", {userId, action, item.empty() ? "" : item.text()});
    if (process.readLine() != "ready")
        throw std::runtime_error{"the other process failed"};
    return process;
}

} // namespace lumaris::test
