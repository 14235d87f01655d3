/*
 * Keeps the locks, opens and stages of clients in memory and clears them away when a client goes.
 * An open and its stage are tied by the stage id: beginStage() sets it, and endStage() clears it
 * or removes the open with it. Lookups by object ask the holders whether they have gone and pass
 * those that have to drop(), which works through dropWhere(). Lock tokens and stage ids come from
 * number sequences that are reserved in the catalog batch by batch.
 */
#include "outside/object-server/ledger.h"

#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::server {
namespace {

using store::kNoStage;
using store::StageId;

// A batch costs one write of the catalog, and a restart skips what is left of it.
constexpr u64 kTokenBatch = 1 << 20;
constexpr u64 kStageIdBatch = 1 << 10;

/// Well below the number of stage ids, so that a free one is always near.
constexpr size_t kMostStages = 60'000;

// The token must match, so a late unlock by a former holder does not take the lock from the one
// who has it now.
void release(std::unordered_map<u32, Lock>& locks, u32 key, LockToken token)
{
    const auto found = locks.find(key);
    if (found != locks.end() && found->second.token == token)
        locks.erase(found);
}

} // namespace

// Sorting the two modes makes the answer the same whichever came first. It relies on the order of
// the enumerators: Read goes with modes up to Update, while two opens for Update exclude each
// other.
bool canShare(OpenMode first, OpenMode second)
{
    const auto [lower, higher] = std::minmax(first, second);
    return (lower == OpenMode::Read && higher <= OpenMode::Update) || higher == OpenMode::ReadStable;
}

Ledger::Sequence::Sequence(Catalog& catalog, const char* name, u64 batch)
    : catalog_(catalog), name_(name), batch_(batch)
{
    reserve();
}

void Ledger::Sequence::reserve()
{
    try {
        const u64 first = catalog_.reserveNumbers(name_, batch_);
        // Never steps back behind a number already given out. If the catalog reserves from 2048
        // with a batch of 1024, the numbers 2048 to 3071 follow without another write.
        next_ = std::max(next_, first);
        end_ = first + batch_;
    } catch (const sqlite::Error&) {
        // Documents must stay readable on a full disk, so the numbers go on and the next one tries again.
        next_ = std::max(next_, catalog_.firstUnreserved(name_));
    }
}

u64 Ledger::Sequence::next()
{
    if (next_ >= end_)
        reserve();
    return next_++;
}

Ledger::Ledger(Catalog& catalog)
    : tokens_(catalog, "tokens", kTokenBatch), stageIds_(catalog, "stages", kStageIdBatch)
{}

Lock* Ledger::liveLock(Locks& locks, u32 key)
{
    const auto found = locks.find(key);
    if (found == locks.end())
        return nullptr;
    if (!found->second.holder->isGone())
        return &found->second;
    // Removes all that the client held, this lock included, so the iterator must not be used after
    // it.
    drop(*found->second.holder);
    return nullptr;
}

Lock* Ledger::lockOf(HOBJ hObj)
{
    return liveLock(recordLocks_, hObj);
}

// Collects the opens twice, because drop() may erase some of them and leave the first pointers
// dangling. An open whose client has gone can still be in the result while its stage is busy.
std::vector<Open*> Ledger::opensOf(HOBJ hObj)
{
    const auto list = [&] {
        std::vector<Open*> opens;
        for (auto [open, end] = opens_.equal_range(hObj); open != end; ++open)
            opens.push_back(&open->second);
        return opens;
    };

    // Each client is asked once, however many opens of the object it has.
    std::vector<const Client*> asked;
    for (const Open* open : list()) {
        if (open->client && std::find(asked.begin(), asked.end(), open->client) == asked.end())
            asked.push_back(open->client);
    }
    for (const Client* client : asked) {
        if (client->isGone())
            drop(*client);
    }
    return list();
}

LockToken Ledger::take(Locks& locks, u32 key, Client& client)
{
    require(liveLock(locks, key) == nullptr, Code::ObjectBusy);
    LockToken token = kNoLockToken;
    // The cast may cut a large number down to the value that means no lock, so that one is passed
    // over.
    while (token == kNoLockToken)
        token = static_cast<LockToken>(tokens_.next());
    locks[key] = {&client, token};
    return token;
}

LockToken Ledger::lockRecord(HOBJ hObj, Client& client)
{
    return take(recordLocks_, hObj, client);
}

LockToken Ledger::lockVolume(VolumeId volume, Client& client)
{
    return take(volumeLocks_, volume, client);
}

void Ledger::unlockRecord(HOBJ hObj, LockToken token)
{
    release(recordLocks_, hObj, token);
}

void Ledger::unlockVolume(VolumeId volume, LockToken token)
{
    release(volumeLocks_, volume, token);
}

void Ledger::addOpen(HOBJ hObj, const Open& open)
{
    opens_.emplace(hObj, open);
}

void Ledger::removeOpen(HOBJ hObj, const Open* open)
{
    const auto [first, last] = opens_.equal_range(hObj);
    // Compared by address, since a client may have several opens of the object with the same
    // content. The entries of a multimap do not move.
    const auto found = std::find_if(first, last, [&](const auto& entry) { return &entry.second == open; });
    if (found != last)
        opens_.erase(found);
}

Stage& Ledger::beginStage(HOBJ hObj, Open& open)
{
    require(stages_.size() < kMostStages, Code::TooManyOpenObjects);
    StageId id = kNoStage;
    // Cast to a stage id, the numbers come round again, so reserved values and ids still in use
    // are skipped. The limit above makes sure that a free one exists.
    while (id == kNoStage || id == store::kSecondStepNeeded || stages_.contains(id))
        id = static_cast<StageId>(stageIds_.next());

    open.stageId = id;
    // Clears only the open's note of the token; the lock itself is not released here.
    open.ownLock = kNoLockToken;
    Stage& stage = stages_[id];
    stage.id = id;
    stage.hObj = hObj;
    stage.client = open.client;
    stage.mode = open.mode;
    return stage;
}

Stage* Ledger::findStage(StageId id)
{
    const auto found = stages_.find(id);
    return found == stages_.end() ? nullptr : &found->second;
}

void Ledger::endStage(Stage& stage)
{
    // One that stays behind is swept up at the next start.
    if (!stage.copyPath.empty())
        kernel::deleteFile(stage.copyPath);

    const auto [first, last] = opens_.equal_range(stage.hObj);
    const auto open =
        std::find_if(first, last, [&](const auto& entry) { return entry.second.stageId == stage.id; });
    // With the client still there, the open stays without a stage. Otherwise nobody is left to
    // close it, and it goes too.
    if (open != last && stage.client)
        open->second.stageId = kNoStage;
    else if (open != last)
        opens_.erase(open);
    // The id is copied because it lies in the very element that is erased. The caller's reference
    // to the stage is dead afterwards.
    stages_.erase(StageId{stage.id});
}

void Ledger::abandonStage(Stage& stage)
{
    // Must come before endStage(), which takes a null client as the sign to remove the open as
    // well. A busy stage is only asked to stop, and stays for its thread.
    stage.client = nullptr;
    stage.abort.request_stop();
    if (!stage.isBusy)
        endStage(stage);
}

void Ledger::noteCommit(const Stage& stage)
{
    // The committing stage's own open is spared. The mark is kept once set, so a later commit of
    // one's own does not hide an earlier one by somebody else.
    for (auto [open, end] = opens_.equal_range(stage.hObj); open != end; ++open)
        open->second.isOvertaken = open->second.isOvertaken || open->second.stageId != stage.id;
    if (const auto lock = recordLocks_.find(stage.hObj); lock != recordLocks_.end())
        lock->second.isOvertaken = true;
}

void Ledger::dropWhere(const std::function<bool(const Client&)>& matches)
{
    const auto isHeld = [&](const auto& entry) { return matches(*entry.second.holder); };
    std::erase_if(recordLocks_, isHeld);
    std::erase_if(volumeLocks_, isHeld);

    // Stages go before opens, so that an open which still has a stage id below belongs to a busy
    // stage. The iterator moves on first, because abandonStage() may erase the current element.
    for (auto next = stages_.begin(); next != stages_.end();) {
        Stage& stage = (next++)->second;
        if (stage.client && matches(*stage.client))
            abandonStage(stage);
    }
    // An open whose commit is under way keeps others out until that has ended.
    for (auto next = opens_.begin(); next != opens_.end();) {
        const auto entry = next++;
        Open& open = entry->second;
        if (!open.client || !matches(*open.client))
            continue;
        open.client = nullptr;
        if (open.stageId == kNoStage)
            opens_.erase(entry);
    }
}

void Ledger::drop(const Client& client)
{
    dropWhere([&](const Client& holder) { return &holder == &client; });
}

void Ledger::dropMachine(std::string_view machine)
{
    // A client that has not named its machine yet has an empty name, so an empty argument would
    // drop all of those.
    if (!machine.empty())
        dropWhere([&](const Client& holder) { return equalsIgnoringCase(holder.machine, machine); });
}

} // namespace lumaris::server
