// The remaining stock for other plug-ins: a complete verification of the
// earlier operations without drawing, on the worker, while the caller's UI
// thread waits in the progress dialog; the simulated stock comes back as a
// triangle mesh. Also the debug entry that reads remaining-stock input from
// files.
#pragma once

#include "Exchange/ProgressData.h"
#include "Exchange/PluginRequests.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace component {
class Project;
}

namespace krverify {

// The dialog's view of the run: the share of the run's records applied so
// far; finished (-2) once all are, or when the run has none. Cancel stops
// the worker before the stock is written.
class MWRemainingStockProgressData : public exchange::ProgressData {
public:
    void updateProgress() override;
    void cancel() override;
};

// Runs the request: 0 when it ran (the request's mesh is then the remaining
// stock, empty when cancelled); 1 when the request has no stock mesh or one
// without vertices; the set-up's result when it failed (1: no stock).
int getMWRemainingStockData(boost::shared_ptr<component::Project> const& project, MWRemainingStockData& request);

// The request of the debug entry.
struct MWRemainingStockDataCLSF {
    std::string stockPath, clPath, outputPath;
    double first = 0, second = 0;
};

// Reads the stock STL (binary reader first, then the text reader) and
// returns 1; the CL file, the numbers and the output path are not used.
int getMWRemainingStockCLSF(std::string const& stockPath, std::string const& clPath, std::string const& outputPath,
                            double first, double second);

}  // namespace krverify
