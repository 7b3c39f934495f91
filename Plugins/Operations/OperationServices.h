// What the operations share beyond the operation classes: the plug-in's
// texts, its messages (through the program's message sink), the count of
// regression runs in progress, the last-used operation templates and the
// question for an XML file.
#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>

namespace component {
class Component;
}

namespace operations {

// The plug-in's string table.
namespace texts {
extern char const* const editCorvane2x;            // 4016
extern char const* const editCorvane3x;            // 4003
extern char const* const regenerateCorvane2x;      // 4017
extern char const* const regenerateCorvane3x;      // 4004
extern char const* const keepOperationQuestion;    // 4024, "%s" the reason
extern char const* const noToolpathGenerated;      // 4052
extern char const* const chooseBoundaryChains;     // asked after "No Boundary geometry defined"
extern char const* const helixesWithoutPreDrill;   // 4093, "%d" the count
extern char const* const createCorvane2x;          // create command
extern char const* const createCorvane3x;
extern char const* const createCorvane5x;          // 4063
extern char const* const createCorvane2xJob;       // command-line jobs
extern char const* const createCorvane3xJob;
extern char const* const noBoundaryGeometry;
extern char const* const noPartGeometry;
extern char const* const editorNotAvailable;
extern char const* const chooseGeometryGroup;
}  // namespace texts

enum class MessageKind { Information, Warning, Error };

// A message box of the plug-in: no owner, caption "Corvane Quarix", OK.
void showResourceMessage(MessageKind kind, std::string const& text);
// The same with Yes and No; true for Yes.
bool askResourceQuestion(std::string const& text);

// Whether the user's settings are metric (the model's unit system when
// there are no settings).
bool metricUnitsOfOptions();

// printf-style formatting of one table text with one argument.
std::string formatText(char const* format, std::string const& argument);
std::string formatText(char const* format, int argument);

// Regression runs raise the count for their whole duration; regeneration
// then stays silent where it would inform or ask.
void beginRegressionRun();
void endRegressionRun();
bool isRegressionRunActive();

class RegressionRunScope {
public:
    RegressionRunScope() { beginRegressionRun(); }
    ~RegressionRunScope() { endRegressionRun(); }
    RegressionRunScope(RegressionRunScope const&) = delete;
    RegressionRunScope& operator=(RegressionRunScope const&) = delete;
};

// The last-used operation of a kind, stored under a name such as
// "Corvane2x_mm" by the property sheets. The program installs the reader of
// its settings store; without one no template is found.
typedef std::function<bool(std::string const& name, boost::shared_ptr<component::Component>& component)>
    TemplateReader;
void setOperationTemplateReader(TemplateReader const& reader);
bool readOperationTemplate(std::string const& name, boost::shared_ptr<component::Component>& component);

// Asks for an XML file (of pre-drilled holes, a job, a toolpath) with the
// "Import XML File" dialog; false when the user declines. The program
// installs the dialog; without one nothing is asked.
typedef std::function<bool(std::string* path)> XmlFileAsker;
void setXmlFileAsker(XmlFileAsker const& asker);
bool askXmlFile(std::string* path);

// Redraws the active editor's view; the program installs it.
void setRedrawHook(std::function<void()> const& hook);
void redrawActiveEditor();

// Opens the property sheet of an operation (isNew: it was created in the
// open transaction; pickPrevious: start with the pick of the previous
// operation). The sheet then owns the open transaction. False when no sheet
// is available; the caller then reports it and aborts the transaction.
typedef std::function<bool(boost::shared_ptr<component::Component> const& operation, bool isNew, bool pickPrevious)>
    PropertySheetOpener;
void setPropertySheetOpener(PropertySheetOpener const& opener);
bool openPropertySheet(boost::shared_ptr<component::Component> const& operation, bool isNew, bool pickPrevious);

// Whether an environment variable is defined (any value, the empty one too).
bool isEnvironmentVariableDefined(char const* name);

}  // namespace operations
