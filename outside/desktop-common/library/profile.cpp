#include "platform/kernel/profile.h"

#include "desktop/common/error_log.h"
#include "outside/desktop-common/library/profile_section.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"

#include <cstdlib>

namespace lumaris {
namespace {

using profile::Name;
using profile::Path;
using qortlib::ProfileSection;

i32 leadingNumber(const std::string& text)
{
    return static_cast<i32>(std::strtoll(text.c_str(), nullptr, 10));
}

template <typename T>
bool handOut(std::optional<T> found, T& value)
{
    if (found)
        value = std::move(*found);
    return found.has_value();
}

} // namespace

std::optional<std::string> ProfileSection::text(const Path& key)
{
    const ErrorLog log{called::kLibProfileRead, chain_};
    oim::Reply reply{log.value()};
    if (reply.call(OIMREADPROFILE, section_.c_str(), key.c_str()) != Code::Ok) {
        failed_ = true;
        return log.failure(1, {called::kOimReadProfile, reply}).answer(std::nullopt);
    }
    return reply.as<char>() ? std::optional{reply.text()} : std::nullopt;
}

std::optional<i32> ProfileSection::number(const Path& key)
{
    const auto value = text(key);
    return value ? std::optional{leadingNumber(*value)} : std::nullopt;
}

std::optional<std::vector<u16>> ProfileSection::list(const Path& key)
{
    const auto value = text(key);
    if (!value)
        return std::nullopt;

    std::vector<u16> numbers;
    for (const std::string_view token : tokensOf(*value, ", "))
        numbers.push_back(static_cast<u16>(leadingNumber(std::string{token})));
    return numbers;
}

bool LibProfileRead(const Path& section, const Path& key, std::string& value, ErrorChain* pChain)
{
    return handOut(ProfileSection{section, pChain}.text(key), value);
}

bool LibProfileReadNum(const Path& section, const Path& key, i32& value, ErrorChain* pChain)
{
    return handOut(ProfileSection{section, pChain}.number(key), value);
}

bool LibProfileReadList(const Path& section, const Path& key, std::vector<u16>& numbers, ErrorChain* pChain)
{
    return handOut(ProfileSection{section, pChain}.list(key), numbers);
}

bool LibProfileReadByIdInsert(Name section, Name key, std::string_view insert, std::string& value,
                              ErrorChain* pChain)
{
    return LibProfileRead({section, insert}, key, value, pChain);
}

bool LibProfileWrite(const Path& section, const Path& key, std::string_view value, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibProfileWrite, pChain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMWRITEPROFILE, section.c_str(), key.c_str(), std::string{value}.c_str()) != Code::Ok)
        return log.failure(1, {called::kOimWriteProfile, reply}).answer(false);
    return true;
}

bool LibProfileWriteNum(const Path& section, const Path& key, i32 value, ErrorChain* pChain)
{
    return LibProfileWrite(section, key, std::to_string(value), pChain);
}

bool LibProfileWriteByIdInsert(Name section, Name key, std::string_view insert, std::string_view value,
                               ErrorChain* pChain)
{
    return LibProfileWrite({section, insert}, key, value, pChain);
}

extern "C" {
[[gnu::alias("LibProfileRead")]] decltype(LibProfileRead) LibProfileReadAlt, LibProfileReadById,
    LibProfileReadByIdAlt, LibProfileReadByIdAlt2, LibProfileReadByKeyId, LibProfileReadByKeyIdAlt,
    LibProfileReadByKeyIdAlt2;
[[gnu::alias("LibProfileWrite")]] decltype(LibProfileWrite) LibProfileWriteAlt, LibProfileWriteByKeyId;
[[gnu::alias("LibProfileReadNum")]] decltype(LibProfileReadNum) LibProfileReadNumByKeyId;
[[gnu::alias("LibProfileWriteNum")]] decltype(LibProfileWriteNum) LibProfileWriteNumByKeyId,
    LibProfileWriteNumByKeyIdAlt;
[[gnu::alias("LibProfileReadByIdInsert")]] decltype(LibProfileReadByIdInsert) LibProfileReadByIdInsertAlt;
[[gnu::alias("LibProfileWriteByIdInsert")]] decltype(LibProfileWriteByIdInsert) LibProfileWriteByIdInsertAlt;
}

void LibSetProfileMode(u16 /*mode*/) {}

bool LibProfileReadSel(ProfileSelector /*selector*/, std::string_view application, std::string_view key,
                       std::string& value)
{
    const auto stored = kernel::Profile::user().read(application, key);
    if (stored)
        value = stored->substr(0, stored->find('\0'));
    return static_cast<bool>(stored);
}

bool LibProfileWriteSel(ProfileSelector /*selector*/, std::string_view application, std::string_view key,
                        std::string_view value)
{
    return !kernel::failed(kernel::Profile::user().writeText(application, key, value));
}

} // namespace lumaris
