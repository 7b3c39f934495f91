// Writing stereolithography files: the model library's writer
// (Exchange/StlWriter.h), as the plug-in has always named it; reading is
// Exchange/StlReader.h's. Numbers are written with "C" conventions whatever
// the process locale.
#pragma once

#include "Exchange/StlWriter.h"
#include "GeomImpl/TriMesh.h"

namespace krxcore {

typedef topo::mesh::TriMesh3 StlMesh;

using exchange::writeBinarySTL;

}  // namespace krxcore
