// Fuzz entry point: a toolpath file through both import readers, the XML
// archive of toolpath records and CL data. A refused file is expected; a
// hang, a crash or a runaway allocation is a fault.
#include "Plugins/Operations/ToolpathImport.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        exchange::ToolpathRecords records;
        try {
            operations::readToolpathRecordsXML(in, records);
        } catch (std::exception const&) {
        }
    }
    std::istringstream in(text);
    double diameter = 0, corner = 0;
    boost::shared_ptr<exchange::ToolpathRecords> records;
    try {
        operations::parseCLSF(in, diameter, corner, records);
    } catch (std::exception const&) {
    }
    return 0;
}
