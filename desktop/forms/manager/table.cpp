// The per-process table of form sessions. Records live in a deque, so they keep their addresses when it
// grows; a record whose form window is null is free for the next form.
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "platform/kernel/scope.h"

namespace lumaris::fm {
namespace {

struct Table {
    std::mutex lock;
    std::deque<FormSession> records;
};

Table& table()
{
    static const kernel::Immortal<Table> sessions;
    return *sessions;
}

} // namespace

FormSession* findSessionQuietly(win::Window form)
{
    if (!form)
        return nullptr;
    const std::scoped_lock lock{table().lock};
    for (FormSession& session : table().records) {
        if (session.form == form)
            return &session;
    }
    return nullptr;
}

FormSession* findSession(win::Window form, ErrorChain* chain)
{
    FormSession* session = findSessionQuietly(form);
    if (!session)
        ErrorLog{fn::kFindSession, chain}.failure(1, called::kNothing, text::kNoSession);
    return session;
}

FormSession* sessionAround(win::Window window)
{
    // An entry lies in the list client, which lies in the list frame, which lies in the form window; a
    // button lies in the form window itself.
    win::Window at = window;
    for (int level = 0; level < 4 && at && at != win::kDesktop; ++level, at = at.parent()) {
        if (FormSession* session = findSessionQuietly(at))
            return session;
    }
    return nullptr;
}

FormSession* allocateSession()
{
    const std::scoped_lock lock{table().lock};
    FormSession* found = nullptr;
    for (FormSession& session : table().records) {
        if (!session.form && !session.storage) {
            found = &session;
            break;
        }
    }
    if (!found)
        found = &table().records.emplace_back();
    // Claimed at once, so that no other thread takes the same record.
    found->form = win::kObjectWindow;
    return found;
}

void changeSession(const std::function<void()>& change)
{
    const std::scoped_lock lock{table().lock};
    change();
}

std::vector<FormSession*> linkedSessions(const FormSession& session)
{
    std::vector<FormSession*> linked;
    const std::scoped_lock lock{table().lock};
    for (FormSession& other : table().records) {
        if (&other != &session && other.form && other.storage && other.storage == session.storage)
            linked.push_back(&other);
    }
    return linked;
}

bool anySessionLive()
{
    const std::scoped_lock lock{table().lock};
    return std::ranges::any_of(table().records,
                               [](const FormSession& session) { return bool{session.form}; });
}

void destroySession(FormSession& session, bool destroyWindows, bool freeSettings)
{
    const win::Window frame = session.form ? session.form.parent() : win::Window{};
    {
        const std::scoped_lock lock{table().lock};
        // The values stay while a linked session still holds them.
        session = FormSession{};
    }
    if (destroyWindows && frame)
        frame.destroy();
    if (freeSettings && !anySessionLive())
        freeConventions();
}

} // namespace lumaris::fm
