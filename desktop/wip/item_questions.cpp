#include "desktop/wip/item_questions.h"

#include "desktop/wip/ids.h"
#include "outside/desktop-common/items.h"

namespace lumaris::wip {

std::string severalItemsText(const ProcessBlock& block)
{
    return block.count() > 1 ? block.library->texts().severalItems : std::string{};
}

std::string describe(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item)
{
    if (owner.describe)
        if (auto text = owner.describe(item); text && !text->empty())
            return *text;
    std::string description;
    if (LibItemDescription(item, kLongestDescription, description, nullptr) && !description.empty())
        return description;
    return block.library->texts().unknown;
}

win::BoxAnswer noticeItemGone(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item)
{
    std::string description = block.library->texts().unknown;
    if (owner.describe)
        if (auto text = owner.describe(item); text && !text->empty())
            description = *text;
    const win::BoxAnswer answer =
        owner.ask(kItemDeleted, questionStyle(block), 0,
                  {block.library->texts().itemKind, description, severalItemsText(block)});
    if (owner.report)
        owner.report({{ItemResult::Left, item}});
    return answer;
}

u32 questionStyle(const ProcessBlock& block)
{
    return win::box::kInformation | (block.count() > 1 ? win::box::kYesNo : win::box::kOk);
}

} // namespace lumaris::wip
