// The command journal: while it runs, an event filter of the application
// writes every menu command, mouse click and typed character to a text
// file. A developers' diagnostic; it only starts when CORVANE_DEBUG is set.
#include "Plugins/Core/JournalLines.h"
#include "Plugins/Core/Registration.h"
#include "Plugins/Core/WxCommands.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/window.h>

#include <fstream>
#include <memory>

namespace krxcore {

namespace {

// The filter is registered with wxWidgets for exactly as long as the object lives. Each path
// returns Event_Skip, so recording an event does not keep it from its normal handling.
class JournalFilter : public wxEventFilter {
public:
    explicit JournalFilter(std::string const& path) : m_out(path, std::ios::trunc)
    {
        wxEvtHandler::AddFilter(this);
    }
    ~JournalFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        // A file that could not be opened, or a write that failed, turns recording off without
        // disturbing the application.
        if (!m_out)
            return Event_Skip;
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MENU) {
            write(journalCommandLine(event.GetId()));
        } else if (type == wxEVT_CHAR) {
            const long key = static_cast<wxKeyEvent&>(event).GetKeyCode();
            // Only codes that fit one byte are written: 65 gives 'A', while function and arrow
            // keys lie above 255 and are left out.
            if (key > 0 && key < 256)
                write(journalCharLine(char(key)));
        } else if (auto* mouse = dynamic_cast<wxMouseEvent*>(&event)) {
            JournalMouse kind;
            if (type == wxEVT_LEFT_DOWN)
                kind = JournalMouse::LeftDown;
            else if (type == wxEVT_LEFT_UP)
                kind = JournalMouse::LeftUp;
            else if (type == wxEVT_LEFT_DCLICK)
                kind = JournalMouse::LeftDoubleClick;
            else if (type == wxEVT_RIGHT_DOWN)
                kind = JournalMouse::RightDown;
            else if (type == wxEVT_RIGHT_UP)
                kind = JournalMouse::RightUp;
            else if (type == wxEVT_MIDDLE_DOWN)
                kind = JournalMouse::MiddleDown;
            else if (type == wxEVT_MIDDLE_UP)
                kind = JournalMouse::MiddleUp;
            else
                return Event_Skip;
            wxPoint at = mouse->GetPosition();
            // Mouse positions are relative to their window. With a client area starting at 300,200
            // on the screen, a click at 10,20 is written as 310,220.
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                at = window->ClientToScreen(at);
            write(journalMouseLine(kind, at.x, at.y));
        }
        return Event_Skip;
    }

private:
    void write(std::string const& line)
    {
        m_out << line << '\n';
        // Flushed after each line, so the commands leading up to a crash are already handed to the
        // system.
        m_out.flush();
    }

    std::ofstream m_out;
};

std::unique_ptr<JournalFilter>& currentJournal()
{
    static std::unique_ptr<JournalFilter> journal;
    return journal;
}

}  // namespace

void startJournal(std::string const& path)
{
    if (!isDebugEnvironment() || !wxTheApp)
        return;
    // A running journal ends before the new file is opened.
    currentJournal().reset();
    currentJournal().reset(new JournalFilter(path));
}

// Destroying the filter unregisters it and closes the file; with no journal running this does
// nothing.
void stopJournal()
{
    currentJournal().reset();
}

}  // namespace krxcore
