// The stack of interaction modes of the 3-D view. The application pushes a
// plain Editor at start-up as the base editor; it stays at the bottom while
// the document lives. The active (top) editor sees every event of the event
// loop first.
#pragma once

#include "Client/HostApi.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

class wxEvent;
class CCorvaneUniversalClientView;

namespace editor {

class EditorManager;

class CORVANE_HOST_API Editor {
public:
    Editor() = default;
    virtual ~Editor();

    // Asks the view to draw again at its next render tick.
    virtual void redraw();
    // Non-zero consumes the event before anyone else sees it.
    virtual int PreTranslateMessage(wxEvent& event);
    virtual void OnInit() {}
    virtual void OnClose() {}
    virtual void OnSetActive(bool /*reactivated*/) {}
    virtual void OnKillActive(bool /*covered*/) {}

    // The program's 3-D view; null before it exists and after it is gone.
    static CCorvaneUniversalClientView* getView();
    static void setView(CCorvaneUniversalClientView* view);

private:
    friend class EditorManager;
    boost::weak_ptr<EditorManager> m_pManager;
};

class CORVANE_HOST_API EditorManager : public boost::enable_shared_from_this<EditorManager> {
public:
    virtual ~EditorManager();
    // Deactivates the active editor (covered), then initialises and
    // activates the new one.
    void pushEditor(boost::shared_ptr<Editor> editor);
    // Closes the active editor and reactivates the one below. False on an
    // empty stack.
    bool popEditor();
    boost::shared_ptr<Editor> getActiveEditor() const;
    std::size_t getNumberOfEditors() const { return m_editors.size(); }

private:
    std::vector<boost::shared_ptr<Editor>> m_editors;
};

}  // namespace editor
