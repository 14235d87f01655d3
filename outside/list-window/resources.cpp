// The list window's icons: a page and a folder, drawn small enough for a table's row.
#include "outside/desktop-common/resources.h"

#include "outside/list-window/icons.h"

namespace lumaris {
namespace {

const ResourceSet resources{[](win::Resources& r) {
    const win::Color ink = win::Color::rgb(0x27415E);
    r.addIcon(lobj::kDocumentRowIcon,
              {
                  {"M12 4 H30 L38 12 V44 H12 Z", win::Color::rgb(0xFFFFFF), ink, 2},
                  {"M30 4 V12 H38", {}, ink, 2},
                  {"M17 20 H33 M17 27 H33 M17 34 H28", {}, win::Color::rgb(0x3D7CC9), 2.5},
              });
    r.addIcon(lobj::kFolderRowIcon,
              {
                  {"M4 12 H18 L22 17 H44 V40 H4 Z", win::Color::rgb(0xF2C46D), win::Color::rgb(0xB8741C), 2},
                  {"M4 20 H44", {}, win::Color::rgb(0xB8741C), 1.5},
              });
}};

} // namespace
} // namespace lumaris
