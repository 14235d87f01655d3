// Turns a C++ class into a router: what all classes do alike is written here, and a table says which member
// answers which message.
//
//     constexpr env::Method<Counter> kMethods[] = {env::on<COUNTERMSG_ADD, &Counter::add>};
//
//     EnvErrorValue COUNTER(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
//     {
//         return env::route<Counter>(kMethods, {object, message, mp1, mp2, node});
//     }
//
// The class has `kClassName` and `kModule`. It is constructed from its object and node if it can be, else
// from nothing. If it has `EnvErrorValue dispose()`, that runs before its destructor.
#pragma once

#include "base/environment/block.h"
#include "base/environment/object.h"

#include <functional>
#include <span>

namespace lumaris::env {

// One message on its way through a chain.
struct Delivery {
    OmObject* object;
    u16 message;
    uptr mp1;
    uptr mp2;
    OmRouterNode* node;

    EnvErrorValue passOn() const { return callRouter(object, node->pNext, message, mp1, mp2); }
};

template <typename Class>
struct Method {
    u16 message;
    EnvErrorValue (*call)(Class&, const Delivery&);
};

// Calls a function that returns an error value, or one that returns nothing and so cannot fail.
template <typename Function, typename... Arguments>
EnvErrorValue resultOf(Function function, Arguments&&... arguments)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Arguments...>>) {
        std::invoke(function, std::forward<Arguments>(arguments)...);
        return 0;
    } else {
        return std::invoke(function, std::forward<Arguments>(arguments)...);
    }
}

// Answers for the messages that only read or write a field. A record to be written comes by pointer.
template <auto Field>
struct Getter {
    void operator()(const auto& instance, auto* target) const { *target = instance.*Field; }
};

template <auto Field>
struct Setter {
    void operator()(auto& instance, auto source) const
    {
        if constexpr (std::is_assignable_v<decltype((instance.*Field)), decltype(source)>)
            instance.*Field = source;
        else
            instance.*Field = *source;
    }
};

template <auto Field>
inline constexpr Getter<Field> get{};

template <auto Field>
inline constexpr Setter<Field> set{};

// The answer to a message that takes the class out of the chain, once the classes behind it have seen it too.
template <typename Class>
EnvErrorValue detach(Class&, const Delivery& delivery)
{
    ENV_TRY(delivery.passOn());
    return send(delivery.object, OMMSG_REMOVEROUTER, delivery.node->pfnRouter, delivery.node);
}

// For tidying up, which goes on whatever fails.
struct LastFailure {
    EnvErrorValue value = 0;

    void note(EnvErrorValue result) { value = result != 0 ? result : value; }
};

namespace detail {

// Function objects are generic, and would seem to accept anything.
template <typename Function, typename Class>
constexpr bool kTakesDelivery = std::conjunction_v<std::negation<std::is_class<Function>>,
                                                   std::is_invocable<Function, Class&, const Delivery&>>;

template <auto Function, typename Class, typename... P>
EnvErrorValue unpack(OmMessage<P...>, Class& instance, const Delivery& delivery)
{
    if constexpr (kTakesDelivery<decltype(Function), Class>) {
        return resultOf(Function, instance, delivery);
    } else {
        const std::array<uptr, 2> mp{delivery.mp1, delivery.mp2};
        return [&]<std::size_t... Index>(std::index_sequence<Index...>)
        {
            return resultOf(Function, instance, fromParam<P>(mp[Index])...);
        }
        (std::index_sequence_for<P...>{});
    }
}

template <const auto& Message, auto Function>
struct Binding {
    template <typename Class>
    static EnvErrorValue call(Class& instance, const Delivery& delivery)
    {
        return unpack<Function>(Message, instance, delivery);
    }

    template <typename Class>
    constexpr operator Method<Class>() const
    {
        return {Message, call<Class>};
    }
};

template <typename Class>
EnvErrorValue construct(const Delivery& delivery)
{
    Owned<Class> instance;
    if constexpr (std::is_constructible_v<Class, OmObject*, OmRouterNode*>)
        ENV_TRY(create(instance, Class::kModule, delivery.object, delivery.node));
    else
        ENV_TRY(create(instance, Class::kModule));
    *fromParam<const char**>(delivery.mp1) = Class::kClassName;
    *fromParam<uptr*>(delivery.mp2) = toParam(instance.release());
    return 0;
}

// The instance outlasts the rest of the chain, whose classes may still send to the object as they tidy up.
template <typename Class>
EnvErrorValue destruct(const Delivery& delivery)
{
    Owned<Class> instance{fromParam<Class*>(delivery.node->ulInstance)};
    EnvErrorValue disposed = 0;
    if constexpr (requires { instance->dispose(); })
        disposed = instance->dispose();
    if (delivery.mp1 != 0)
        ENV_TRY(delivery.passOn());
    return disposed;
}

template <typename Class>
EnvErrorValue dispatch(std::span<const Method<Class>> methods, const Delivery& delivery)
{
    if (delivery.message == OMMSG_QUERYCLASS)
        return construct<Class>(delivery);
    if (delivery.message == OMMSG_FREEROUTERS)
        return destruct<Class>(delivery);
    for (const Method<Class>& method : methods) {
        if (method.message == delivery.message)
            return method.call(*fromParam<Class*>(delivery.node->ulInstance), delivery);
    }
    return delivery.passOn();
}

} // namespace detail

// A table entry. `Function` is a member of the class, or a function that takes the instance first. It
// receives the message's parameters, or the whole Delivery, and returns an error value or nothing.
template <const auto& Message, auto Function>
inline constexpr detail::Binding<Message, Function> on{};

template <typename Class>
EnvErrorValue route(std::span<const Method<Class>> methods, const Delivery& delivery)
{
    try {
        return Class::kModule.relay(detail::dispatch(methods, delivery));
    } catch (const std::bad_alloc&) {
        return Class::kModule.fail(kNoMemory);
    }
}

} // namespace lumaris::env
