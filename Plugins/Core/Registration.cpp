/*
 * Supplies the rows that describe the plug-in's importers and menu entries, and passes them on to
 * the host. Two functions each return a constant table, and registerCommands walks whichever table
 * it is given, choosing the host operation by the kind of each row. Neither the debug table nor
 * the walk looks at the environment: isDebugEnvironment is a separate question for the caller to
 * ask before handing over the debug table.
 */
#include "Plugins/Core/Registration.h"

#include "Plugins/Core/CoreMessages.h"

#include <cstdlib>

namespace krxcore {

std::vector<CommandRegistration> const& coreRegistrations()
{
    typedef CommandRegistration R;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Procedures and filters are named by text, so the compiler does not notice a misspelt
    // one.
    static const std::vector<CommandRegistration> table = {
        {R::Importer, "importSTL", stlFilter, "", ""},
        {R::Importer, "importDXF", dxfFilter, "", ""},
        {R::ContextMenu, "deleteObjects", "Delete|100", "Delete selected objects", "deleteObjectsFilter"},
        {R::ContextMenu, "componentPropertiesDialog", "Properties...|999", "Show the properties of this object",
         "componentPropertiesDialogFilter"},
        {R::ContextMenu, "removeChain", "Remove chain|120", "Remove the selected chain", "removeChainFilter"},
        {R::ContextMenu, "exportAsMesh", "Export as STL file...|110", "Export the selected surface as an STL file",
         "exportAsMeshFilter"},
        {R::ContextMenu, "moveToLayer", "Move to Layer|130", "Move selected objects to some layer",
         "moveToLayerFilter"},
        {R::MainMenu, "createOptionsDialog", "Tools|600|Options...|999", "Set Corvane Quarix options", ""},
        {R::MainMenu, "measureDistances", "Analyze|500|Measure|850", "Analize and measure the selection", ""},
    };
    return table;
}

std::vector<CommandRegistration> const& debugRegistrations()
{
    typedef CommandRegistration R;
    // Every row leaves the update procedure empty and starts its path with the same "Debug|1000";
    // the last numbers run from 100 to 112, none used twice.
    static const std::vector<CommandRegistration> table = {
        {R::MainMenu, "startJournaling", "Debug|1000|Start Journaling|100", "Start recording a journal file of commands", ""},
        {R::MainMenu, "stopJournaling", "Debug|1000|Stop Journaling|101", "Stop recording a journal file", ""},
        {R::MainMenu, "playbackJournal", "Debug|1000|Playback Journal File|102", "Play a journal file", ""},
        {R::MainMenu, "resizeWindow", "Debug|1000|Resize Window for Recording|103", "Resize window to 1280x720", ""},
        {R::MainMenu, "markOpsClean", "Debug|1000|Mark all operations clean|104", "Mark all operations clean", ""},
        {R::MainMenu, "turnDebugLogOn", "Debug|1000|Turn debug log on|105", "Turn debug log on", ""},
        {R::MainMenu, "writeDxf", "Debug|1000|Save curves to DXF|106", "Save curves to My Documents/curves.dxf", ""},
        {R::MainMenu, "displayStatistics", "Debug|1000|Display Render/Select Statistics|107",
         "Display draw/select performance statistics on the screen", ""},
        {R::MainMenu, "displayJustPreDrilledHoles", "Debug|1000|Display just pre-drilled holes and related parts|108",
         "Display just pre-drilled holes and related parts of the toolpaphs.", ""},
        {R::MainMenu, "dontDisplayPreDrilledHoles", "Debug|1000|Dont display pre-drilled holes graphics|109",
         "Dont display pre-drilled holes graphics but display the related parts of the toolpaths.", ""},
        {R::MainMenu, "loadPreDrilledHoles", "Debug|1000|Load pre-drilled holes|110",
         "Load xml-file with pre-drilled holes before the toolpath generation.", ""},
        {R::MainMenu, "dumpPreDrilledHoles", "Debug|1000|Dump pre-drilled holes to \\corvane\\pre_drilled_holes.xml|111",
         "Dump xml-file with pre-drilled holes to \\corvane\\pre_drilled_holes.xml after the toolpath generation.", ""},
        {R::MainMenu, "useOldVersionPreDrilledHoles", "Debug|1000|Use old version of pre-drilled holes|112",
         "Use old version of pre-drilled holes code to compare the results with the new one.", ""},
    };
    return table;
}

bool isDebugEnvironment()
{
    char const* value = std::getenv("CORVANE_DEBUG");
    // An unset variable gives null, which has to be ruled out before the first character is read.
    // Only emptiness counts, not the content, so "0" also gives true.
    return value && *value;
}

void registerCommands(plugin::CustomPluginInterface* rec, std::vector<CommandRegistration> const& table)
{
    for (CommandRegistration const& entry : table) {
        // An importer row passes extra before text and drops help, while both menu kinds pass
        // text, help, extra. The "importSTL" row thus becomes addImporter with an empty options
        // procedure and stlFilter as the last argument. There is no default branch, so a kind
        // added to the enum is skipped until it gets a case here.
        switch (entry.kind) {
        case CommandRegistration::Importer:
            rec->addImporter(rec, entry.procedure, entry.extra, plugin::importerFlagImport, entry.text);
            break;
        case CommandRegistration::ContextMenu:
            rec->addContextMenuCommand(rec, entry.procedure, entry.text, entry.help, entry.extra);
            break;
        case CommandRegistration::MainMenu:
            rec->addMenuCommand(rec, entry.procedure, entry.text, entry.help, entry.extra);
            break;
        }
    }
}

}  // namespace krxcore
