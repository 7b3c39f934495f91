// Renders a table node into an image with the toolkit's 2-D drawing: cell
// backgrounds, borders and centred texts.
#pragma once

#include "GL/Bitmap.h"

namespace graphics {

class GTable;

// Empty without the toolkit or for an empty table.
CBitmap renderTableBitmap(GTable const& table);

}  // namespace graphics
