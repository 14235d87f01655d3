/*
 * Stores the fields inside the page object by adding a router that answers a private message with
 * the address of its storage. Attaching and looking up both go through that message, so callers
 * need nothing but the page handle.
 */
#include "outside/imaging/data-stream/foreign_fields.h"

#include "base/environment/router.h"

namespace lumaris::imaging {
namespace {

// No page knows this message, so on a page without the router it leaves the pointer as it is.
constexpr OmMessage<ForeignFields**> kQueryForeignFields{4700};

struct Keeper {
    static constexpr const char* kClassName = "FOREIGN";
    static constexpr env::Module kModule = kStreamModule;

    // Hands out the address of the keeper's own fields, not a copy, so it must not be used once
    // the keeper is gone.
    void give(ForeignFields** ppFields) { *ppFields = &fields; }

    ForeignFields fields;
};

constexpr env::Method<Keeper> kMethods[] = {env::on<kQueryForeignFields, &Keeper::give>};

EnvErrorValue routeKeeper(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<Keeper>(kMethods, {object, message, mp1, mp2, node});
}

} // namespace

EnvErrorValue attachForeignFields(PageHandle page, ForeignFields fields)
{
    ForeignFields* kept = nullptr;
    // The router has to be on the page before the query, or `kept` would still be null when it is
    // written through.
    ENV_TRY(env::send(page, OMMSG_ADDROUTER, routeKeeper));
    ENV_TRY(env::send(page, kQueryForeignFields, &kept));
    *kept = std::move(fields);
    return 0;
}

const ForeignFields* foreignFieldsOf(PageHandle page)
{
    ForeignFields* kept = nullptr;
    // The result is not needed: a null `kept` already says that there are none.
    env::send(page, kQueryForeignFields, &kept);
    return kept;
}

} // namespace lumaris::imaging
