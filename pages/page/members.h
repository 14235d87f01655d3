// What a page keeps for each of its images, texts and includes, and the lists in which it keeps them.
// One thread at a time uses a page.
#pragma once

#include "base/environment/block.h"
#include "pages/list/list_view.h"
#include "pages/page/page.h"

#include <string>
#include <variant>

namespace lumaris::pages {

// Every kind has a `handle`, by which its members are found.
struct PageImage {
    static constexpr u32 kKind = kImageMember;

    ImageHandle handle = nullptr;
    Name name = kNoName;
    ImageArea area;
    ImageContent content;
    u16 mappingOption = kDefaultMappingOption;
    bool mappingOptionGiven = false;
    u16 flag = 1;
};

struct PageText {
    static constexpr u32 kKind = kTextMember;

    TextHandle handle = nullptr;
    Name name = kNoName;
    u16 flag = 0;
};

struct PageInclude {
    static constexpr u32 kKind = kIncludeMember;

    uptr handle = 0; // the include's value; for an overlay, that page
    std::string name;
    AxisPair<u16> position;
    u16 attribute1 = 0;
    u16 attribute2 = 1;
    u16 attribute3 = 0;
    IncludeBytes attributeBytes{};
    bool holdsOverlay = false; // the include has a reference of its own on the page that is its value
};

// The index of the alternative is the member's kind.
using PageMember = std::variant<PageImage, PageText, PageInclude>;

// Owns the members, with their image and text objects. Each is in the list of its kind and in that of all.
class Members {
public:
    static constexpr env::Module kModule{"PAGE_I"};

    const ListView<PageMember*>& all() const { return all_; }

    template <typename Detail>
    const ListView<PageMember*>& ofKind() const
    {
        return byKind_[Detail::kKind];
    }

    // Takes the member's object over, and destroys it if the member cannot be added.
    EnvErrorValue add(PageMember member);

    // The position in the list of the kind. `noList` is the code for a page that never had such a member.
    template <typename Detail>
    EnvErrorValue locate(decltype(Detail::handle) handle, u16 noList, u32& position) const
    {
        position = 0;
        if (!ofKind<Detail>())
            return kModule.fail(noList);
        for (position = 1; position <= ofKind<Detail>().count(); ++position) {
            if (at<Detail>(position).handle == handle)
                return 0;
        }
        position = 0;
        return kModule.fail(kNoSuchMember);
    }

    template <typename Detail>
    Detail& at(u32 position) const
    {
        return std::get<Detail>(*ofKind<Detail>().at(position));
    }

    EnvErrorValue destroy(u32 kind, u32 position);
    EnvErrorValue clear();

private:
    LazyList<PageMember*> all_;
    std::array<LazyList<PageMember*>, std::variant_size_v<PageMember>> byKind_;
};

} // namespace lumaris::pages
