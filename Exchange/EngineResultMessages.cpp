/*
 * Maps the numeric result codes of the toolpath engine to texts for the user. All lookups go
 * through one table, built on first use and not changed afterwards, so the references handed out
 * stay valid until the program's static objects are destroyed. A code without a row yields an
 * empty text instead of an error.
 */
#include "Exchange/EngineResultMessages.h"

namespace exchange {

// These character arrays are constant-initialised, so they are ready before any dynamic
// initialiser runs, and the table can build its texts from them even when another module asks for
// it early.
const char engineMakerWebAddress[] = "www.corvane-quarix.example";
const char engineSupportAddress[] = "support@corvane-quarix.example";

namespace {

// Built during static initialisation from a function-local static, so a
// lookup from another module's static initialisers also finds it complete.
std::map<int, std::string> const& table()
{
    // The language guarantees that this is initialised once, even when several threads arrive
    // together. The map sorts by code, so the order of the rows does not matter, but each code may
    // appear only once: a second row with the same key would be ignored.
    static const std::map<int, std::string> rows = {
        {-1000, "The username or password was incorrect"},
        {-1001, "Could not connect to the specified host and port"},
        {-1002, "The input geometry does not define a single closed region"},
        {-1003, "Could not connect to the Corvane service; please ensure that you are connected to the internet and "
                "visit " + std::string(engineMakerWebAddress) + " for troubleshooting tips if the problem continues"},
        {-1004, "The requested toolpath job does not exist"},
        {-1005, "Cannot find a Corvane server; please ensure that you are connected to the internet and visit " +
                    std::string(engineMakerWebAddress) + " for troubleshooting tips if the problem continues"},
        {-1006, "Toolpath is corrupted; please ensure that you have the latest version of the Corvane client"},
        {-1007, "There was an internal error in processing; please report this problem to " + std::string(engineSupportAddress)},
        {-1008, "Toolpath generation cancelled"},
        {-1009, "Your client is out of date; please download the latest version from " + std::string(engineMakerWebAddress)},
        {-1012, "The tool diameter you have specified is too small"},
        {-1013, "No toolpath was generated; the tool may be too large"},
        {-1022, "No stock has been defined for this operation"},
        {-1023, "No part has been defined for this operation"},
        {-2000, "The corner radius of this tool will cause scallops to be left on the floor; you may want to adjust "
                "the stepover and/or repositioning clearance"},
        {-1025, "Pre-drilled holes are corrupted; please ensure that you have the latest version of the Corvane "
                "client"},
        {-1026, "Pre-drilled holes diameter is not set"},
        {-1027, "Manually selected point is beyond the defined range distance."},
        {-1028, "Pre-Drill location is too close to the part. Please ensure that specified Pre-Drill locations are "
                "clear of any part geometry by at least the diameter of the active milling cutter."},
        {-1029, "A drill of the specified diameter is too large for the area being machined and will gouge the part. "
                "Please use a smaller-diameter drill."},
        {-1030, "Plunge type: Pre-Drill cannot be used in areas of zero cut depth."},
    };
    return rows;
}

// A named object is needed because engineResultMessage returns a reference, which a temporary
// string would leave dangling.
const std::string emptyText;

// Forces the table into existence while the library loads.
const bool tableBuilt = !table().empty();

}  // namespace

// Hands out the table itself, not a copy, for callers that want to go through all codes.
std::map<int, std::string> const& engineResultMessages() { return table(); }

// Uses find because the table is const and a lookup must not add rows. For -1008 it returns the
// cancellation text; for -1010, which has no row, the empty one, so callers can test empty() to
// detect an unknown code.
std::string const& engineResultMessage(int code)
{
    std::map<int, std::string> const& rows = table();
    std::map<int, std::string>::const_iterator it = rows.find(code);
    return it == rows.end() ? emptyText : it->second;
}

}  // namespace exchange
