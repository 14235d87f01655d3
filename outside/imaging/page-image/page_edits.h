// Turns and inverts the data of a page. Its images keep their compression. One thread at a time uses a page.
#pragma once

#include "outside/imaging/image.h"

#include <vector>

namespace lumaris::imaging {

// The images' new pels. While they are held, nothing has to be decoded again.
using EditedPels = std::vector<std::shared_ptr<const Raster>>;

// Both decode every image before they change any.
EnvErrorValue turnPage(PageHandle page, u32 quarterTurns, EditedPels& edited);
EnvErrorValue invertPage(PageHandle page, EditedPels& edited);

} // namespace lumaris::imaging
