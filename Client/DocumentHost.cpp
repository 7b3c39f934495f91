/*
 * Prints each message to standard error as caption, severity prefix and text; the kind's value
 * indexes the prefix table.
 */
#include "Client/DocumentHost.h"

#include <iostream>

namespace client {

void DocumentMessageSink::showMessage(std::string const& text, std::string const& caption, Kind kind)
{
    static const char* const kinds[] = {"", "Warning: ", "Error: "};
    std::cerr << caption << ": " << kinds[kind] << text << std::endl;
}

}  // namespace client
