/*
 * Builds the table of content classes from one configuration string. The string holds a count and
 * then an id, a name and a module for each class, with a semicolon after every field, as in
 * "1;7;Forms;FORMMOD;". QueryObjCls asks for the size of the string, reads it and hands it to
 * BuildClassStruct, which takes fields off its front through readNumber and readEntry. Both use
 * GetString, which moves the shared view forward, so the fields must be read in exactly this
 * order.
 */
#include "access/config_codes.h"
#include "access/services/library.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <charconv>

namespace lumaris::access {
namespace {

constexpr Service kLmsQueryObjCls{{"LmsQueryObjCls", traceEntry(1134, 1502)}, 1635, 1634};
constexpr Routine kQueryObjCls{"QueryObjCls", traceEntry(1136, 1636)};
constexpr Routine kBuildClassStruct{"BuildClassStruct", traceInternal(1137, 1637)};
constexpr Routine kGetString{"GetString", traceInternal(1138, 1638)};

constexpr char kDelimiter = ';';

/// A field that holds a number from 1 to `largest`, and the codes of its three faults.
struct NumberField {
    // Counted in characters, leading zeros included. It also keeps the digits few enough for a
    // u32, so the conversion cannot overflow.
    size_t longest;
    u32 largest;
    Code missing;
    Code notNumeric;
    Code outOfRange;
};

constexpr NumberField kCountField{5, 256, Code::ClassCountMissing, Code::ClassCountNotNumeric,
                                  Code::ClassCountOutOfRange};
constexpr NumberField kIdField{3, 255, Code::ClassIdMissing, Code::ClassIdNotNumeric,
                               Code::ClassIdOutOfRange};

/// Takes a field of at most `longest` bytes, and its delimiter, off the front of `text`.
Code GetString(std::string_view& text, size_t longest, std::string_view& field, LmsStatus* pStatus)
{
    Call call{kGetString, pStatus};
    const kernel::CodePage& codePage = kernel::CodePage::current();
    size_t length = 0;
    while (length < text.size() && text[length] != kDelimiter)
        length += codePage.isLeadByte(static_cast<u8>(text[length])) ? 2 : 1;
    // The last field needs its delimiter too. The length can pass the end by one if the text stops
    // after a lead byte, hence the comparison with `>=`. On failure `text` and `field` are
    // unchanged.
    if (length >= text.size() || length > longest)
        return call.fail(Code::NoDelimiter, Site{1});

    // A view into the configuration text, valid as long as that text is. An empty field succeeds
    // here, and the callers decide what it means.
    field = text.substr(0, length);
    text.remove_prefix(length + 1);
    return call.finish(Code::Ok);
}

Code readNumber(Call& call, std::string_view& text, const NumberField& rule, u32& number)
{
    std::string_view digits;
    if (const Code code = GetString(text, rule.longest, digits, call.status()); code != Code::Ok)
        return call.fail(rule.missing, Site{1}, {"GetString", code});
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return call.fail(rule.notNumeric, Site{2});

    // An empty field passes the digit test, and from_chars then leaves the number alone. The zero
    // set here turns that case into outOfRange. For an id, "256" is out of range, while "0256" is
    // too long and counts as missing.
    number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number == 0 || number > rule.largest ? call.fail(rule.outOfRange, Site{3}) : Code::Ok;
}

Code readEntry(Call& call, std::string_view& text, ContentClassEntry& entry)
{
    u32 id = 0;
    if (readNumber(call, text, kIdField, id) != Code::Ok)
        return call.code();

    std::string_view name;
    // One byte less than the array, to leave room for the terminating zero.
    if (const Code code = GetString(text, sizeof entry.szClassName - 1, name, call.status());
        code != Code::Ok)
        return call.fail(Code::ClassNameMissing, Site{4}, {"GetString", code});
    if (name.empty())
        return call.fail(Code::ClassNameEmpty, Site{5});

    std::string_view module;
    if (const Code code = GetString(text, sizeof entry.szModuleName - 1, module, call.status());
        code != Code::Ok)
        return call.fail(Code::ClassModuleMissing, Site{6}, {"GetString", code});
    if (module.empty() || module.find(' ') != std::string_view::npos)
        return call.fail(Code::BadClassModule, Site{7});

    // Written only after all three fields have passed. The assignment clears the rest of the
    // entry, which terminates the two strings copied next.
    entry = {.bClassId = static_cast<u8>(id)};
    std::copy(name.begin(), name.end(), entry.szClassName);
    std::copy(module.begin(), module.end(), entry.szModuleName);
    return Code::Ok;
}

Code fromConfigCode(Code code)
{
    // A missing application or key means that no table was configured, so both get the same
    // answer.
    if (code == Code::KeyNotFound || code == Code::ApplicationNotFound)
        return Code::NoClassTable;
    return passThrough(code, kConfigCodes);
}

} // namespace

Code BuildClassStruct(std::string_view text, LmsStatus* pStatus)
{
    Call call{kBuildClassStruct, pStatus};
    call.clearResults();
    u32 count = 0;
    if (readNumber(call, text, kCountField, count) != Code::Ok)
        return call.code();

    // Header and entries share one segment, so the caller frees both at once. If an entry is bad,
    // the owner frees the segment on return.
    auto table = kernel::makeSegment<ContentClassTable>(count * sizeof(ContentClassEntry));
    if (!table)
        return call.fail(Code::NoMemory, Site{8}, {"DosAllocSeg", kernel::Error::NoMemory});
    table->usSize = static_cast<u16>(kContentClassHeaderSize + count * kContentClassEntrySize);
    table->usCount = static_cast<u16>(count);
    table->pEntries = reinterpret_cast<ContentClassEntry*>(table.get() + 1);

    // Reads as many entries as the count says. Fewer entries in the text end in a missing field,
    // and text after the last one is not looked at.
    for (ContentClassEntry& entry : std::span{table->pEntries, count}) {
        if (readEntry(call, text, entry) != Code::Ok)
            return call.code();
    }
    return call.succeed(0, toValue(table.release()));
}

Code QueryObjCls(LmsStatus* pStatus)
{
    Call call{kQueryObjCls, pStatus};
    Code code = callSync(LmsQueryConfigSize, pStatus, kGlobalSettings, kContentClassKey.application,
                         kContentClassKey.key);
    // The size must be taken before clearResults wipes it from the status block that both calls
    // share.
    const auto size = static_cast<u32>(pStatus->ulValue);
    call.clearResults();
    if (code != Code::Ok)
        return call.fail(fromConfigCode(code), Site{1}, {"LmsQueryConfigSize", code});
    if (size == 0)
        return call.fail(Code::NoClassTable, Site{2}, "LmsQueryConfigSize");

    std::string text;
    code = readConfigText(kGlobalSettings, kContentClassKey, size, text, pStatus);
    call.clearResults();
    if (code != Code::Ok)
        return call.fail(fromConfigCode(code), Site{3}, {"LmsReadConfigString", code});
    if (text.empty())
        return call.fail(Code::NoClassTable, Site{4}, "LmsReadConfigString");

    code = BuildClassStruct(text, pStatus);
    // BuildClassStruct works on the same status block, so the table it left there is also the
    // result of this routine.
    return code == Code::Ok ? call.finish(code) : call.passOn(code, Site{5}, "BuildClassStruct");
}

extern "C" Code LmsQueryObjCls(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsQueryObjCls, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : call.run(QueryObjCls);
}

} // namespace lumaris::access
