/*
 * Holds the fixed import texts and passes each message on to the process's one message sink.
 * Errors and warnings go out under the shared application caption, while information messages
 * carry the caption the caller gives.
 */
#include "Plugins/Core/CoreMessages.h"

#include "Client/MessageSink.h"

namespace krxcore {

char const* const importStlName = "Import STL";
char const* const importDxfName = "Import DXF";
char const* const stlFilter = "Stereolithography (*.STL) mesh files|*.STL|";
char const* const dxfFilter = "AutoCAD DXF files (*.DXF)|*.DXF|";

void showError(std::string const& text)
{
    getMessageSink().showMessage(MessageSink::Error, applicationCaption, text);
}

void showWarning(std::string const& text)
{
    getMessageSink().showMessage(MessageSink::Warning, applicationCaption, text);
}

void showInformation(std::string const& caption, std::string const& text)
{
    getMessageSink().showMessage(MessageSink::Information, caption, text);
}

}  // namespace krxcore
