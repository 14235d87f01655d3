// Libraries that are loaded by name, and the numbered texts that libraries and message files carry.
// Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

#include <string>
#include <vector>

namespace lumaris::kernel {

struct NumberedText {
    u16 id;
    std::string_view text;
};

/// A module carries a string table by listing this entry:
///
///     extern "C" kernel::StringTable ModuleStrings() { return kTexts; }
using StringTable = std::span<const NumberedText>;

/// A library of the installation. It stays loaded until the process ends, so this is a plain value.
class Module {
public:
    /// By its bare name in any case, with or without ".DLL". NotFound for a missing module and for a
    /// name with a path in it, BadModule for one that cannot be loaded. `failedModule` then gets the
    /// name of the module at fault, which may be one that this one links.
    static Result<Module> load(std::string_view name, std::string* failedModule = nullptr);
    /// NotFound unless it is loaded or linked already.
    static Result<Module> findLoaded(std::string_view name);

    Module() = default;
    explicit operator bool() const { return handle_ != nullptr; }
    bool operator==(const Module&) const = default;

    /// Binds an entry by its name in any case, or gives EntryNotFound:
    ///
    ///     auto open = module.entry<decltype(ccOpenClassObject)>("ccOpenClassObject");
    template <typename Function>
    Result<Function*> entry(std::string_view name) const
    {
        if (void* address = entryAddress(name))
            return reinterpret_cast<Function*>(address);
        return Error::EntryNotFound;
    }

    /// A text of its string table.
    std::optional<std::string_view> text(u16 id) const;

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* entryAddress(std::string_view name) const;

    void* handle_ = nullptr;
};

/// Replaces %1 to %9. A number above the count of inserts stays as it is.
std::string fillInserts(std::string_view text, const std::vector<std::string>& inserts);

/// A message with its inserts filled in. The file is looked for along DPATH and then among the
/// installation's data. NotFound without the file, MessageNotFound without the message.
///
/// In the file a message is a line "NUMBER: text". Lines that start with "|" continue it on a new
/// line, and all others are comments.
Result<std::string> loadMessage(std::string_view file, u16 number,
                                const std::vector<std::string>& inserts = {});

} // namespace lumaris::kernel
