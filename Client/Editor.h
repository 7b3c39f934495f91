// The stack of interaction modes of the 3-D view. The application pushes a
// plain Editor at start-up as the base editor; it stays at the bottom while
// the document lives. The active (top) editor sees every event of the event
// loop first, and the view hands it every mouse and key event.
#pragma once

#include "Client/HostApi.h"
#include "Client/KrxRunnable.h"
#include "GeomImpl/ArcBall.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <wx/gdicmn.h>

#include <string>
#include <vector>

class wxEvent;
class CCorvaneUniversalClientView;

namespace editor {

class EditorManager;
class StatusPrompt;

// Mouse flags handed to the slots: the buttons and modifiers held while the
// event happened.
enum MouseFlags : unsigned {
    mouseLButton = 0x1,
    mouseRButton = 0x2,
    mouseShift = 0x4,
    mouseControl = 0x8,
    mouseMButton = 0x10,
    mouseAlt = 0x20,
};

// What an editor remembers between a press and the next release.
struct CORVANE_HOST_API EditorState {
    int m_lButtonDown = 0;
    int m_rButtonDown = 0;
    int m_mButtonDown = 0;
    // Client coordinates, y downward.
    wxPoint m_lButtonDownPoint{0, 0};
    wxPoint m_rButtonDownPoint{0, 0};
    wxPoint m_mButtonDownPoint{0, 0};
    // The drawer's model matrix at the start of a drag.
    double m_startModelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    boost::shared_ptr<ArcBall_t> m_pArcBall;
    bool m_bCursorSet = false;
    bool m_bRubberBand = true;
    bool m_bPreHighlight = true;
};

class CORVANE_HOST_API Editor {
public:
    Editor();
    virtual ~Editor();

    // Asks the view to draw again at its next render tick.
    virtual void redraw();
    // Non-zero consumes the event before anyone else sees it.
    virtual int PreTranslateMessage(wxEvent& event);
    virtual void OnInit() {}
    virtual void OnClose() {}
    virtual void OnSetActive(bool /*reactivated*/) {}
    virtual void OnKillActive(bool /*covered*/) {}

    // Points are client points of the view; the wheel's is a screen point.
    virtual void OnLButtonDown(unsigned flags, wxPoint point);
    virtual void OnLButtonUp(unsigned flags, wxPoint point);
    virtual void OnLButtonDblClk(unsigned /*flags*/, wxPoint /*point*/) {}
    virtual void OnMButtonDown(unsigned flags, wxPoint point);
    virtual void OnMButtonUp(unsigned flags, wxPoint point);
    virtual void OnRButtonDown(unsigned flags, wxPoint point);
    virtual void OnRButtonUp(unsigned flags, wxPoint point);
    // Zooms by 1.1 per notch (120) about the point under the cursor.
    virtual int OnMouseWheel(unsigned flags, short delta, wxPoint screenPoint);
    virtual void OnMouseMove(unsigned flags, wxPoint point);
    // True when the key was handled; false leaves it to the window.
    virtual bool OnEscKey();
    virtual bool OnTabKey();
    virtual bool OnEnterKey() { return false; }
    virtual void OnKeyDown(unsigned /*key*/, unsigned /*repeat*/, unsigned /*flags*/) {}

    EditorState& getEditorState() { return m_editorState; }
    EditorState const& getEditorState() const { return m_editorState; }
    boost::shared_ptr<EditorManager> getManager() const { return m_pManager.lock(); }

    // The program's 3-D view; null before it exists and after it is gone.
    static CCorvaneUniversalClientView* getView();
    static void setView(CCorvaneUniversalClientView* view);

protected:
    EditorState m_editorState;

private:
    friend class EditorManager;
    boost::weak_ptr<EditorManager> m_pManager;
    // Saves the prompt shown when the editor was made; puts it back when
    // the editor goes.
    boost::shared_ptr<StatusPrompt> m_pStatusPrompt;
};

class CORVANE_HOST_API EditorManager : public boost::enable_shared_from_this<EditorManager> {
public:
    virtual ~EditorManager();
    // The application's stack; empty before start-up made it.
    static boost::shared_ptr<EditorManager> getInstance();
    static void setInstance(boost::shared_ptr<EditorManager> const& manager);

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

// The prompt in the status bar's panes 0 and 1. Any thread may set it: the
// update is handed to the UI thread unless runNow is asked (UI thread only).
// Without a main frame nothing changes.
class CORVANE_HOST_API StatusPrompt {
public:
    // Saves the prompt shown now.
    StatusPrompt();
    // Queues putting the saved prompt back.
    virtual ~StatusPrompt();

    static void set(std::string const& text, bool runNow, bool secondPane, unsigned backgroundColour);
    static void clear(bool runNow);
    // The text last written into pane 0.
    static std::string const& getEditorStatusPrompt();

private:
    friend class StatusPromptSetter;
    static std::string s_paneText[2];
    static unsigned s_backGroundColor[2];
    unsigned m_backGroundColor[2];
    std::string m_paneText[2];
};

class CORVANE_HOST_API StatusPromptSetter : public KrxRunnable {
public:
    StatusPromptSetter(std::string paneText0, std::string paneText1, unsigned backGroundColor0,
                       unsigned backGroundColor1, bool setPane0, bool setPane1);
    void run() override;

private:
    std::string m_paneText0;
    std::string m_paneText1;
    unsigned m_backGroundColor0;
    unsigned m_backGroundColor1;
    bool m_setPane0;
    bool m_setPane1;
};

}  // namespace editor
