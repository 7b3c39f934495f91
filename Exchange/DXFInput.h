// Safe reading of DXF files through dxflib.
//
// dxflib sizes its vertex, knot and control-point buffers from the counts a
// file states and trusts the order of the groups, so a damaged file can make
// it allocate gigabytes or write outside its buffers. readDXF checks and
// rewrites the groups first: every count is bounded by the data the entity
// really carries (data beyond a stated count is dropped), over-long lines
// are cut, and a truncated or non-text file is refused before dxflib sees
// any of it. Numbers are parsed with "C" conventions whatever the process
// locale.
#pragma once

#include <string>

class DL_CreationInterface;

namespace exchange {

// Reads the file at path into receiver. False when the file cannot be
// opened (dxflib's own contract); std::runtime_error naming the file when it
// is not a complete text DXF file, in which case receiver got nothing.
// Exceptions thrown by receiver end the read and reach the caller.
bool readDXF(std::string const& path, DL_CreationInterface& receiver);

// The same for DXF text already in memory; name is used in messages only.
void readDXFText(std::string const& text, std::string const& name, DL_CreationInterface& receiver);

}  // namespace exchange
