// Runs a 2-axis job from a parameter XML and a DXF through the library's
// file form and prints the number of records (or the result code and its
// text). For trying the engine on files without the program.
#include "Exchange/CorvaneEngines.h"
#include "Exchange/EngineResultMessages.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " params.xml geometry.dxf\n";
        return 2;
    }
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    progress->setJobId(submitCorvane2dJobXMLDXF(argv[1], argv[2]));
    exchange::ToolpathRecords records;
    int r = exchange::getToolpathRecords(progress->getJobId(), records, false);
    if (r < 0) {
        std::cerr << "result " << r << ": " << exchange::engineResultMessage(r) << "\n";
        return 1;
    }
    std::cout << r << " records\n";
    return r > 0 ? 0 : 1;
}
