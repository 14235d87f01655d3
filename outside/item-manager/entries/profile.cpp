// The desktop profile.
#include "outside/item-manager/engine/entry.h"

namespace lumaris {

using namespace oim;

namespace {

// Keeps a null pointer apart from an empty text: null gives no value, "" gives a value of length
// zero. The callers choose what to do by that difference.
std::optional<std::string> optionalText(const char* text)
{
    return text ? std::optional<std::string>{text} : std::nullopt;
}

// Packs the reply into one block: an array of pointers, then the texts they point to. For "A" and
// "BC" the size is room for two pointers plus room for each text. What is measured must match what
// is added.
Answer answerNames(std::vector<std::string> names)
{
    if (names.empty())
        return {};
    // Cut before the size is worked out, so dropped names take no room and the count fits the u16
    // that the answer carries.
    names.resize(std::min<size_t>(names.size(), kLargestCount));
    size_t size = ReplyBlock::roomFor<const char*>(names.size());
    for (const std::string& name : names)
        size += ReplyBlock::roomForText(name);
    ReplyBlock block{size};
    const std::span<const char*> pointers = block.add<const char*>(names.size());
    std::ranges::transform(names, pointers.begin(),
                           [&](const std::string& name) { return block.addText(name); });
    return block.answer(static_cast<u16>(names.size()));
}

} // namespace

Code OIMREADPROFILE(const char* pszSection, const char* pszKey, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [section = textOf(pszSection), key = textOf(pszKey)](Context& context) {
                                        return answerText(sql::profileValue(context.db, section, key));
                                    });
}

Code OIMWRITEPROFILE(const char* pszSection, const char* pszKey, const char* pszValue, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    // A null key deletes the whole section, whatever the value is. A key with a null value deletes
    // that one entry, while a key with "" stores an empty value. The key is tested first because
    // the later branches dereference it.
    const auto write = [section = textOf(pszSection), key = optionalText(pszKey),
                        value = optionalText(pszValue)](Context& context) {
        if (!key)
            sql::deleteProfileSection(context.db, section);
        else if (!value)
            sql::deleteProfileValue(context.db, section, *key);
        else
            sql::storeProfileValue(context.db, section, *key, *value);
        return Answer{};
    };
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, write);
}

// A null section lists the sections themselves; any other text, even "", asks for the keys of the
// section so named.
Code OIMLISTPROFILE(const char* pszSection, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [section = optionalText(pszSection)](Context& context) {
                                        return answerNames(section ? sql::profileKeys(context.db, *section)
                                                                   : sql::profileSections(context.db));
                                    });
}

} // namespace lumaris
