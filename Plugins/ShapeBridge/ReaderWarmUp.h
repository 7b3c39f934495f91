// A small part for a reading process started ahead to read once while it
// waits: the reader's lazily made tables, its code pages and the heap pages
// it writes are then in place when the user's file comes. A cylinder of
// radius 2 and height 3 (planes, a cylinder, circles, lines), as Open
// CASCADE writes it.
#pragma once

namespace shapebridge {

extern char const readerWarmUpPart[];

}  // namespace shapebridge
