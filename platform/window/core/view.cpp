// What the toolkit sees of the tree.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

std::optional<View> host::view(Window window)
{
    const Tree tree;
    const Node* node = tree.find(window);
    if (!node || isRoot(window))
        return std::nullopt;
    const Node& parent = *tree.find(node->parent);
    const bool folded = parent.frame.state == FrameState::Minimized && parent.parent != kDesktop;

    View view{.kind = node->kind,
              .parent = node->parent,
              .area = areaOf(tree, *node),
              .style = node->style,
              .visible = node->has(style::kVisible) && node->parent != kObjectWindow && !folded,
              .enabled = !node->has(style::kDisabled),
              .pressed = node->pressed,
              .checked = node->checked,
              .text = node->text,
              .colors = node->colors,
              .icon = node->icon,
              .image = node->image,
              .children = node->children,
              .boxText = node->boxText,
              .boxButtons = node->boxButtons};
    if (node->isFrame())
        view.frame = frameView(tree, window, *node);
    for (const MenuItem& item : node->menu)
        view.pullDowns.push_back({.id = item.id, .text = item.text, .enabled = item.enabled});
    return view;
}

Window host::activeTopLevel()
{
    const Tree tree;
    return tree->activeFrames.empty() ? Window{} : tree->activeFrames.front();
}

} // namespace lumaris::win
