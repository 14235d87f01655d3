#include "desktop/wip/library.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/activity_log.h"
#include "desktop/wip/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {
namespace {

std::mutex libraryLock;
std::weak_ptr<Library> theLibrary;

std::optional<std::string> loadText(StringId id, ErrorChain* chain)
{
    std::array<char, kLongestMessage + 1> buffer{};
    if (!LoadMsg(id, buffer, chain))
        return std::nullopt;
    return std::string{buffer.data()};
}

std::optional<std::string> readProfile(const profile::Path& section, const profile::Path& key, Inside where,
                                       ErrorChain* chain)
{
    std::string value;
    const bool read = where == Inside::Transaction ? LibProfileReadAlt(section, key, value, chain)
                                                   : LibProfileRead(section, key, value, chain);
    return read ? std::optional{std::move(value)} : std::nullopt;
}

} // namespace

std::string tableName(std::string_view name)
{
    return std::string{trimmed(name.substr(0, oim::kLongestName))};
}

std::shared_ptr<Library> Library::acquire(ErrorChain* chain)
{
    const std::scoped_lock lock{libraryLock};
    if (auto existing = theLibrary.lock())
        return existing;
    auto library = std::make_shared<Library>();
    if (!library->setUp(chain))
        return nullptr;
    theLibrary = library;
    return library;
}

bool Library::isSetUp()
{
    const std::scoped_lock lock{libraryLock};
    return !theLibrary.expired();
}

bool Library::setUp(ErrorChain* chain)
{
    const std::pair<std::string*, StringId> texts[] = {
        {&texts_.severalItems, shared::kGoOnWithOthers},
        {&texts_.unknown, shared::kUnknown},
        {&texts_.itemKind, shared::kItem},
        {&texts_.completeTitle, kCompleteFromForwardTitle},
        {&texts_.completeOne, kCompleteOne},
        {&texts_.completeSeveral, kCompleteSeveral},
        {&texts_.noHistory, kNoHistory},
    };
    for (const auto& [text, id] : texts) {
        auto loaded = loadText(id, chain);
        if (!loaded)
            return false;
        *text = std::move(*loaded);
    }

    ErrorLog log{fn::kSetUp, chain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMENUMERATEWORKBASKETS, oim::kSystemName) != Code::Ok)
        return log.failure(2, {called::kOimEnumerateWorkbaskets, reply}).answer(false);
    noWorkbaskets_ = reply.aux() == 0;
    noWorkflows_ = true;
    if (!noWorkbaskets_) {
        if (reply.call(OIMENUMERATEWORKFLOWS, oim::kSystemName) != Code::Ok)
            return log.failure(3, {called::kOimEnumerateWorkflows, reply}).answer(false);
        noWorkflows_ = reply.aux() == 0;
    }

    if (!registerActivityLogClass())
        return log.failure(1, {called::kRegisterClass, win::lastError()}, kRegisterFailed).answer(false);
    return true;
}

const std::vector<WorkbasketEntry>* Library::workbaskets(ErrorChain* chain)
{
    const std::scoped_lock lock{workbasketLock_};
    if (workbaskets_)
        return &*workbaskets_;

    ErrorLog log{fn::kLoadWorkbaskets, chain};
    oim::Reply ids{log.value()};
    if (ids.call(OIMENUMERATEWORKBASKETS, oim::kSystemName) != Code::Ok)
        return log.failure(1, {called::kOimEnumerateWorkbaskets, ids}).answer(nullptr);

    std::vector<WorkbasketEntry> table;
    table.reserve(ids.aux());
    oim::Reply info{log.value()};
    for (const ItemId& id : ids.list<ItemId>()) {
        if (info.call(OIMGETWORKBASKETINFO, id) != Code::Ok || !info.as<oim::WorkbasketInfo>())
            return log.failure(2, {called::kOimGetWorkbasketInfo, info}).answer(nullptr);
        WorkbasketEntry entry{.id = id, .name = tableName(info.as<oim::WorkbasketInfo>()->szName)};
        entry.exit = findWorkbasketExit(id, log.chain()).value_or(nullptr);
        if (!entry.exit)
            return log.failure(3, called::kLibQueryExitByName, kExitNeeded).answer(nullptr);
        table.push_back(std::move(entry));
    }
    workbaskets_ = std::move(table);
    return &*workbaskets_;
}

const std::vector<WorkflowEntry>* Library::workflows(ErrorChain* chain)
{
    const std::scoped_lock lock{workflowLock_};
    if (workflows_)
        return &*workflows_;

    ErrorLog log{fn::kLoadWorkflows, chain};
    oim::Reply numbers{log.value()};
    if (numbers.call(OIMENUMERATEWORKFLOWS, oim::kSystemName) != Code::Ok)
        return log.failure(1, {called::kOimEnumerateWorkflows, numbers}).answer(nullptr);

    std::vector<WorkflowEntry> table;
    oim::Reply info{log.value()};
    for (const oim::WorkflowId number : numbers.list<oim::WorkflowId>()) {
        if (info.call(OIMGETWORKFLOWINFO, number) != Code::Ok || !info.as<oim::WorkflowInfo>())
            return log.failure(2, {called::kOimGetWorkflowInfo, info}).answer(nullptr);
        const auto* workflow = info.as<oim::WorkflowInfo>();
        WorkflowEntry entry{.number = number, .name = tableName(workflow->szName)};
        if (!workflow->workbaskets.empty())
            entry.firstWorkbasket = workflow->workbaskets.front();
        else
            LibIdClear(entry.firstWorkbasket);
        table.push_back(std::move(entry));
    }
    workflows_ = std::move(table);
    return &*workflows_;
}

const std::vector<WipClassEntry>* Library::classes(ErrorChain* chain)
{
    const std::scoped_lock lock{classLock_};
    if (classes_)
        return &*classes_;

    ErrorLog log{fn::kLoadClasses, chain};
    oim::Reply ids{log.value()};
    if (ids.call(OIMENUMERATECLASSES, oim::kSystemName) != Code::Ok)
        return log.failure(1, {called::kOimEnumerateClasses, ids}).answer(nullptr);

    std::vector<WipClassEntry> table;
    oim::Reply info{log.value()};
    for (const oim::ClassId id : ids.list<oim::ClassId>()) {
        if (info.call(OIMGETCLASSINFO, id) != Code::Ok || !info.as<oim::ClassInfo>())
            return log.failure(2, {called::kOimGetClassInfo, info}).answer(nullptr);
        table.push_back({id, tableName(info.as<oim::ClassInfo>()->szName)});
    }
    classes_ = std::move(table);
    return &*classes_;
}

const WorkbasketEntry* Library::findWorkbasket(const ItemId& id)
{
    const std::scoped_lock lock{workbasketLock_};
    if (!workbaskets_)
        return nullptr;
    const auto found = std::ranges::find(*workbaskets_, id, &WorkbasketEntry::id);
    return found == workbaskets_->end() ? nullptr : &*found;
}

const WorkflowEntry* Library::findWorkflow(oim::WorkflowId number)
{
    const std::scoped_lock lock{workflowLock_};
    if (!workflows_)
        return nullptr;
    const auto found = std::ranges::find(*workflows_, number, &WorkflowEntry::number);
    return found == workflows_->end() ? nullptr : &*found;
}

std::optional<u16> Library::classDefault(Cache& cache, oim::ClassId classId, profile::Name key, Inside where,
                                         ErrorChain* chain)
{
    const std::scoped_lock lock{cache.lock};
    if (const auto found = cache.values.find(classId); found != cache.values.end())
        return found->second;

    // An absent value reads as false without a failure of the profile, and means no default. A read that
    // failed logs, and is neither an answer nor kept, so that the next use asks again.
    ErrorChain failure = 0;
    const auto text = readProfile(profile::classSection(classId), key, where, &failure);
    if (!text && failure != 0) {
        if (chain)
            *chain = failure;
        return std::nullopt;
    }
    const u16 value = text ? parseNumber<u16>(trimmed(*text)).value_or(0) : 0;
    cache.values.emplace(classId, value);
    return value;
}

std::optional<u16> Library::defaultPriority(oim::ClassId classId, Inside where, ErrorChain* chain)
{
    return classDefault(priorities_, classId, profile::Name::Priority, where, chain);
}

std::optional<u16> Library::defaultWorkflow(oim::ClassId classId, Inside where, ErrorChain* chain)
{
    return classDefault(defaultWorkflows_, classId, profile::Name::Workflow, where, chain);
}

std::optional<std::string> userName(std::string_view userText, Inside where, ErrorChain* chain)
{
    const auto number = parseNumber<u16>(userText);
    if (!number)
        return std::nullopt;
    return readProfile(profile::userSection(*number), profile::Name::LogonId, where, chain);
}

bool mayUseWorkbasket(const ItemId& workbasket, bool userLevel, std::string_view userText, Inside where)
{
    if (userLevel)
        return true;
    const auto allowed = readProfile(profile::workbasketSection(workbasket.view()),
                                     profile::Name::AllowedUsers, where, nullptr);
    if (!allowed)
        return false;
    if (trimmed(*allowed) == "0")
        return true;
    return std::ranges::any_of(splitText(*allowed, ','),
                               [&](std::string_view user) { return trimmed(user) == userText; });
}

} // namespace lumaris::wip
