// The "IGES/STEP Import" dialog on the program's wx window. Header free of
// wx so the exports need not include it.
#pragma once

namespace shapebridge {

class IgesImportDialog;

// Shows the record modally when a wx GUI application runs; false (nothing
// shown, nothing changed) otherwise.
bool showImportOptionsDialog(IgesImportDialog& options);

}  // namespace shapebridge
