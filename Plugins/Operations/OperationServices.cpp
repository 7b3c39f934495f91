/*
 * Holds the state the operations share across the plug-in: a counter of regression runs and four
 * replaceable hooks for templates, the XML file question, redrawing and property sheets. The host
 * side installs a hook through its setter; the matching function copies it under one mutex,
 * releases the lock and then calls the copy. A hook that is not installed makes the call do
 * nothing or return false. Messages and questions go to the message sink instead, and formatText
 * fills the one marker in a table text.
 */
#include "Plugins/Operations/OperationServices.h"

#include "Client/MessageSink.h"
#include "Component/ProfileSettings.h"
#include "Component/UnitSystem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace operations {

bool metricUnitsOfOptions()
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    return settings ? settings->isMetric() : component::isMetricUnits();
}

namespace texts {
char const* const editCorvane2x = "Edit Corvane 2-Axis parameters";
char const* const editCorvane3x = "Edit Corvane 3-Axis parameters";
char const* const regenerateCorvane2x = "Regenerate Corvane 2-Axis operation";
char const* const regenerateCorvane3x = "Regenerate Corvane 3-Axis operation";
char const* const keepOperationQuestion = "%s. Would you like to keep this operation?";
char const* const noToolpathGenerated = "No toolpath was generated";
char const* const chooseBoundaryChains =
    "Chain the boundary curves now? The operation is made with the chains chosen when chaining is finished.";
char const* const helixesWithoutPreDrill = "There are %d helixes not using pre-drilled points.\n\nReasons:\n";
char const* const createCorvane2x = "Create Corvane 2-Axis operation";
char const* const createCorvane3x = "Create Corvane 3-Axis operation";
char const* const createCorvane5x = "Corvane 5-Axis";
// Differs from createCorvane2x only in the small "a" of "axis", so the two texts are not
// interchangeable where they are compared.
char const* const createCorvane2xJob = "Create Corvane 2-axis operation";
char const* const createCorvane3xJob = "Create Corvane 3-axis operation";
char const* const noBoundaryGeometry = "No Boundary geometry defined";
char const* const noPartGeometry = "No Part geometry defined";
char const* const editorNotAvailable = "The operation editor is not available in this version";
char const* const chooseGeometryGroup =
    "The project has several geometry groups: select the one for the new operation in the Operations tree, "
    "then choose the command again.";
}  // namespace texts

namespace {

// A count rather than a flag, so runs can nest: two scopes take it to 1, 2, 1 and 0, and it stays
// active until the outer one ends. It is atomic because it is used without s_hookLock.
std::atomic<int> s_regressionRuns{0};

// Guards the four hooks below; hold it only to copy or assign one, never while calling it.
std::mutex s_hookLock;
TemplateReader s_templateReader;
XmlFileAsker s_xmlFileAsker;
std::function<void()> s_redrawHook;
PropertySheetOpener s_sheetOpener;

// Pass the static hook itself: the reference is read only once the lock is held, and the returned
// copy is complete before the lock is released.
template <class T>
T copyHook(T const& hook)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    return hook;
}

MessageSink::Kind sinkKind(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return MessageSink::Error;
    case MessageKind::Warning:
        return MessageSink::Warning;
    default:
        return MessageSink::Information;
    }
}

}  // namespace

void showResourceMessage(MessageKind kind, std::string const& text)
{
    getMessageSink().showMessage(sinkKind(kind), applicationCaption, text);
}

bool askResourceQuestion(std::string const& text)
{
    return getMessageSink().askYesNo(applicationCaption, text);
}

std::string formatText(char const* format, std::string const& argument)
{
    // Only "%s" is replaced: the argument (an engine message) is text, never
    // a format.
    std::string result(format);
    // Replaces the first marker only, and a text without one comes back unchanged.
    // keepOperationQuestion with "No toolpath was generated" gives "No toolpath was generated.
    // Would you like to keep this operation?"
    std::string::size_type at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, argument);
    return result;
}

std::string formatText(char const* format, int argument)
{
    std::string result(format);
    // The same for a number: helixesWithoutPreDrill with 3 starts "There are 3 helixes".
    std::string::size_type at = result.find("%d");
    if (at != std::string::npos)
        result.replace(at, 2, std::to_string(argument));
    return result;
}

void beginRegressionRun()
{
    ++s_regressionRuns;
}

void endRegressionRun()
{
    // Needs exactly one earlier beginRegressionRun; RegressionRunScope keeps the pair together
    // even when an exception leaves the run.
    --s_regressionRuns;
}

bool isRegressionRunActive()
{
    return s_regressionRuns.load() != 0;
}

void setOperationTemplateReader(TemplateReader const& reader)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_templateReader = reader;
}

bool readOperationTemplate(std::string const& name, boost::shared_ptr<component::Component>& component)
{
    TemplateReader reader;
    {
        // The inner block ends the lock before the reader runs. std::mutex is not recursive, so a
        // reader that came back to any hook function here would otherwise lock it twice.
        std::lock_guard<std::mutex> lock(s_hookLock);
        reader = s_templateReader;
    }
    // Without a reader the result is false and component is left as it was.
    return reader && reader(name, component);
}

void setXmlFileAsker(XmlFileAsker const& asker)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_xmlFileAsker = asker;
}

bool askXmlFile(std::string* path)
{
    XmlFileAsker asker;
    {
        std::lock_guard<std::mutex> lock(s_hookLock);
        asker = s_xmlFileAsker;
    }
    return asker && asker(path);
}

void setRedrawHook(std::function<void()> const& hook)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_redrawHook = hook;
}

void redrawActiveEditor()
{
    // The copy keeps the hook alive during the call even if another thread replaces it meanwhile.
    std::function<void()> hook = copyHook(s_redrawHook);
    if (hook)
        hook();
}

void setPropertySheetOpener(PropertySheetOpener const& opener)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_sheetOpener = opener;
}

bool openPropertySheet(boost::shared_ptr<component::Component> const& operation, bool isNew, bool pickPrevious)
{
    PropertySheetOpener opener = copyHook(s_sheetOpener);
    return opener && opener(operation, isNew, pickPrevious);
}

bool isEnvironmentVariableDefined(char const* name)
{
    // Tests the pointer and not the text, so a variable set to "0" counts as defined too.
    return std::getenv(name) != nullptr;
}

}  // namespace operations
