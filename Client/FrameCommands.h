// The main window's own decisions without the toolkit: command identifiers
// of its toolbars and View menu, the snap-mode box's items, the selection
// filters of the snap-type word, the coordinate-system box's items and
// when they change, and the help documents.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Project;
struct ProjectModificationData;
}  // namespace component

namespace client {

namespace commandId {
const int viewZoomAll = 32802;
const int viewZoom = 32803;
const int viewPan = 32804;
const int viewRotate = 32817;
const int viewTop = 32779;
const int viewFront = 32812;
const int viewRight = 32813;
const int viewBack = 32814;
const int viewLeft = 32815;
const int viewBottom = 32816;
const int viewIsometric = 32780;
const int viewWireframe = 32774;
const int viewShaded = 32775;
const int viewShowActiveCS = 32840;
const int viewRelativeToWorldCS = 32851;
const int viewRelativeToActiveCS = 32852;
const int coordinateSystemBox = 32841;
const int snapModeBox = 32843;
const int selectionModeButton = 32853;
const int faceSelection = 32854;
const int bodySelection = 32855;
const int curvesSelection = 32856;
const int resetToolbars = 32861;
const int helpReferenceGuide = 32846;
const int helpTrainingGuide = 32857;
const int helpWhatsNew = 32860;
// Esc, Tab and Enter: the view's selection keys.
const int clearSelection = 32782;
const int cycleSelection = 32793;
const int acceptSelection = 32844;
}  // namespace commandId

// The frame's keys for the view: Esc, Tab and Enter (either Enter key)
// without modifiers give their command, anything else 0.
int viewKeyCommand(int keyCode, int modifiers);
// Whether such a key, pressed while another window of the frame has the
// focus, goes to the view: never from a field that edits text; from the
// left panel only while the pointer is over the view, so that the panel's
// own keys keep working there.
bool routesKeyToView(bool focusEditsText, bool focusInLeftPanel, bool pointerOverView);

// Bits of the view's snap-type word used as selection filters.
const int snapFaces = 1;
const int snapBodies = 2;
const int snapCurves = 4;

// The snap-type word after Face Selection, Body Selection or Curves
// Selection; other commands leave it as it is.
int applySelectionCommand(int snapType, int commandId);

struct SnapModeItem {
    char const* text;
    int flags;  // the point-selection editor's snap modes
};
// "Smart Snap" first; the box starts on it.
std::vector<SnapModeItem> const& getSnapModeItems();

// One entry of the coordinate-system box: a name and the component id, or
// one of the actions below.
struct CoordinateSystemItem {
    std::string text;
    int data;
};
const int newCoordinateSystemItem = -1;
const int editActiveCoordinateSystemItem = -2;
const int deleteActiveCoordinateSystemItem = -3;

// Every coordinate system of the project in id order (unnamed ones as
// "World"), then "New Coordinate System...", and while a user system is
// active "Edit Active CS..." and "Delete Active CS...". *selected is the
// position of the active system, 0 when none matches.
std::vector<CoordinateSystemItem> getCoordinateSystemItems(boost::shared_ptr<component::Project> const& project,
                                                          int* selected);
// True when the box must be refilled after the change: any touched id that
// is now a coordinate system or the project component, or no ids at all.
bool touchesCoordinateSystems(component::ProjectModificationData const& change);

// The file of a help document beside the program, and the command that
// opens it: xdg-open with the path as one argument, never through a shell.
std::string getHelpDocumentPath(std::string const& programFolder, std::string const& document);
std::vector<std::string> getOpenDocumentCommand(std::string const& path);

// The guide is the README's user part, made into HTML by the build.
extern char const* const referenceGuideDocument;  // "Corvane_Universal_Reference_Guide.html"
extern char const* const trainingGuideDocument;   // "Corvane_Training_Guide.pdf"
extern char const* const whatsNewDocument;        // "Whats_NEW.pdf"
extern char const* const helpErrorText;           // "Unable to display PDF help file"
extern char const* const helpErrorCaption;        // "Help file error"
// What Help > Reference Guide says when the build left no guide at path.
std::string missingGuideText(std::string const& path);
// What a help command says when the opener of path ended with that status
// (xdg-open missing, or no program for the file's type).
std::string openerFailedText(std::string const& path, int status);

}  // namespace client
