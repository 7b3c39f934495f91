// Runs a 2-axis job from a parameter XML and a DXF through the library's
// file form, in the order the program uses (progress object, submit, job id,
// headless progress wait, records), and prints the number of records or the
// result code with its text. For trying the engine on files.
#include "Exchange/CorvaneEngines.h"
#include "Exchange/EngineResultMessages.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " params.xml geometry.dxf\n";
        return 2;
    }
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJobXMLDXF(argv[1], argv[2]));
    CorvaneResources::displayProgressDialog(progress);
    int job = progress->getJobId();
    exchange::ToolpathRecords records;
    int r = exchange::getToolpathRecords(job, records, false);
    if (r < 0) {
        std::cerr << "result " << r << ": " << exchange::engineResultMessage(r) << "\n";
        std::string why = exchange::jobFailureMessage(job);
        if (!why.empty())
            std::cerr << why << "\n";
        return 1;
    }
    std::cout << r << " records\n";
    return r > 0 ? 0 : 1;
}
