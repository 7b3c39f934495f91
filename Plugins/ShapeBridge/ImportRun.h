// One STEP or IGES import: the file is read and meshed in a child process,
// watched by a worker thread, while the caller waits in the progress
// dialog; then, back on the caller's thread, the components are added in
// one transaction ("Import STEP" or "Import IGES"), or nothing is added when
// the import failed or was cancelled. A file that is damaged in any part is
// refused whole: a model with faces missing would be machined as if they
// were not there. One import runs at a time. Each import leaves the next
// one's reading process waiting, warmed up on a small part, so that the
// next import neither starts a process nor warms up the reader; it ends
// when the program does. The first import of a session is spared the same
// when its reader was started ahead (startReaderAhead).
#pragma once

#include "Component/Project.h"
#include "Exchange/ProgressData.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>

namespace shapebridge {

class IgesImportDialog;

enum class CadKind { Step, Iges };

extern const char* const importStepTransactionName;  // "Import STEP"
extern const char* const importIgesTransactionName;  // "Import IGES"
extern const char* const importProgressText;         // "Importing file: "

// Waits until the progress is negative; the progress dialog by default.
typedef std::function<void(boost::shared_ptr<exchange::ProgressData>&)> ProgressWaiter;

// 0 when the transaction was committed, 1 when it was abandoned (unreadable
// or damaged file, cancel, another import running); a refused file is
// reported through the message sink, naming the file and what is wrong with
// it. options is the record of the file kind; the import reads a copy.
// meshThreads: how many threads mesh the faces (0: one a processor, at most
// 8); the meshes are the same for any count.
int importCadFile(boost::shared_ptr<component::Project> const& project, std::string const& fileName, CadKind kind,
                  IgesImportDialog const& options, ProgressWaiter const& wait = ProgressWaiter(),
                  int meshThreads = 0);

// Starts the next import's reading process of kind, unless one waits
// already, and has it warm up at once: called when the program can tell an
// import is coming (its file dialog opens), so that by the time the file is
// chosen the reader waits ready. An import not made leaves it waiting.
void startReaderAhead(CadKind kind);

}  // namespace shapebridge
