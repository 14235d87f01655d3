// The class REF.
#include "base/environment/router.h"
#include "pages/document/document.h"

#include <mutex>

namespace lumaris {
namespace {

class RefInstance {
public:
    static constexpr const char* kClassName = "REF";
    static constexpr env::Module kModule{"REFRTR"};

    EnvErrorValue addReference()
    {
        const std::scoped_lock lock{mutex_};
        if (destroyed_)
            return kModule.fail(pages::kObjectDestroyed);
        ++extraReferences_;
        return 0;
    }

    // The lock is released before the message is passed on, so an ADDREF that arrives while the
    // object is being destroyed can still take it and is refused.
    EnvErrorValue destroy(const env::Delivery& delivery) { return giveBackWasLast() ? delivery.passOn() : 0; }

private:
    bool giveBackWasLast()
    {
        const std::scoped_lock lock{mutex_};
        // Only references beyond the creator's are counted. After one ADDREF the first destroy
        // lowers 1 to 0, the second finds 0 and is the last, and a third gets false, so
        // destruction is passed on once.
        if (extraReferences_ == 0)
            return !std::exchange(destroyed_, true);
        --extraReferences_;
        return false;
    }

    std::mutex mutex_;
    u32 extraReferences_ = 0;
    bool destroyed_ = false;
};

constexpr env::Method<RefInstance> kMethods[] = {
    env::on<REFMSG_ADDREF, &RefInstance::addReference>,
    env::on<OMMSG_DESTROY, &RefInstance::destroy>,
};

} // namespace

EnvErrorValue REF(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<RefInstance>(kMethods, {object, message, mp1, mp2, node});
}

} // namespace lumaris
