// The "Stock from Operation" dialog that asks for the stock tolerance before
// the stock of selected 3-axis operations is made, and the file dialog of
// the stock commands.
#pragma once

#include <functional>

namespace operations {

// Fills *tolerance (which holds the default on entry); false when the user
// cancelled. The plug-in installs its dialog when the program has a window;
// without one nothing is asked and the default stands.
typedef std::function<bool(double* tolerance)> StockToleranceAsker;
void setStockToleranceAsker(StockToleranceAsker const& asker);
bool askStockTolerance(double* tolerance);

// When a graphical application runs, installs this dialog and the "Import
// XML File" dialog that asks for one file (a stock cache or the pre-drilled
// holes file).
void installStockDialogs();

}  // namespace operations
