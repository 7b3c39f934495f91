// The stack of interaction modes of the 3-D view. The application pushes a
// plain Editor at start-up as the base editor; it stays at the bottom while
// the document lives. The active (top) editor sees every event of the event
// loop first, and the view hands it every mouse and key event.
#pragma once

#include "Client/HostApi.h"
#include "Client/KrxRunnable.h"
#include "Client/ProjectAnnotations.h"
#include "GeomImpl/ArcBall.h"
#include "GeomImpl/Point.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <wx/gdicmn.h>

#include <functional>
#include <string>
#include <vector>

class wxEvent;
class wxWindow;
class CCorvaneUniversalClientView;

namespace component {
class ComponentFilter;
class Project;
}  // namespace component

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

    // Shows the point in the status bar's pane 2.
    virtual void updateStatusPosition(geom::PointNd<3> const& point);
    // Shows the model point under the cursor (level with the centre of the
    // scene), relative to the standard views' frame; *out receives it in
    // world coordinates.
    virtual void updateStatusPosition(wxPoint point, geom::PointNd<3>* out);
    // What counts as under the cursor: the view's picking, which leaves
    // the candidates in the drawer. The click and the hover call it.
    virtual int getComponentIdsAtPosition(wxPoint point, component::ComponentFilter* filter);

    EditorState& getEditorState() { return m_editorState; }
    EditorState const& getEditorState() const { return m_editorState; }
    boost::shared_ptr<EditorManager> getManager() const { return m_pManager.lock(); }
    // Empty means every component.
    void setComponentFilter(boost::shared_ptr<component::ComponentFilter> filter) { m_pComponentFilter = std::move(filter); }
    boost::shared_ptr<component::ComponentFilter> getComponentFilter() const { return m_pComponentFilter; }
    // The project of the view's document; empty without a view.
    static boost::shared_ptr<component::Project> getProject();

    // The program's 3-D view; null before it exists and after it is gone.
    static CCorvaneUniversalClientView* getView();
    static void setView(CCorvaneUniversalClientView* view);

protected:
    // The model point under a client point at window depth 0.5.
    void getSelPoint(wxPoint point, geom::PointNd<3>* out) const;
    // The cursor of the hover: the arrow with nothing under the cursor, a
    // cross over one candidate, the cycling cursor over several.
    void setHoverCursor(int candidates);

    EditorState m_editorState;
    boost::shared_ptr<component::ComponentFilter> m_pComponentFilter;

private:
    friend class EditorManager;
    boost::weak_ptr<EditorManager> m_pManager;
    // Saves the prompt shown when the editor was made; puts it back when
    // the editor goes.
    boost::shared_ptr<StatusPrompt> m_pStatusPrompt;
};

// The dashed selection rectangle of a left drag: pushed by the editor
// whose press started it, it adds the components inside the rectangle
// (through the parent's filter) to the selection at the release and pops
// itself.
class CORVANE_HOST_API RBEditor : public Editor {
public:
    explicit RBEditor(boost::shared_ptr<Editor> parent);
    ~RBEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonUp(unsigned flags, wxPoint point) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;

    client::SelectionBand const& getBand() const { return m_band; }

private:
    boost::shared_ptr<Editor> m_pParent;
    client::SelectionBand m_band;
};

// Handles a dialog's own keys before anyone else; non-zero consumes.
typedef std::function<int(wxEvent&)> PreTranslateFunction;

// Keeps a modal dialog usable beside the live view: the commands are
// gated while it is active, the view still navigates and selects, and the
// snap-type word may be changed for its lifetime (-1 keeps it).
class CORVANE_HOST_API ModalDialogEditor : public Editor {
public:
    ModalDialogEditor(PreTranslateFunction preTranslate, int snapType);
    ~ModalDialogEditor() override;
    int PreTranslateMessage(wxEvent& event) override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    // Esc and Tab are the dialog's.
    bool OnEscKey() override { return false; }
    bool OnTabKey() override { return false; }

private:
    PreTranslateFunction m_preTranslate;
    int m_savedSnapType;
    bool m_bCommandsDisabled = false;
};

// The same for a modeless dialog; Esc gives the main window back but keeps
// the editor.
class CORVANE_HOST_API ModelessDialogEditor : public Editor {
public:
    explicit ModelessDialogEditor(PreTranslateFunction preTranslate);
    ~ModelessDialogEditor() override;
    int PreTranslateMessage(wxEvent& event) override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    bool OnEscKey() override;
    bool OnTabKey() override { return false; }

private:
    PreTranslateFunction m_preTranslate;
};

// Gating the program's commands while an editor runs (the application's
// UIState; nothing without one).
CORVANE_HOST_API bool areCommandsEnabled();
CORVANE_HOST_API void disableCommands(bool firstPageOnly);
CORVANE_HOST_API void enableCommands(bool firstPageOnly);
// Hides a dialog that an editor stands in for, and shows it again.
CORVANE_HOST_API void showDialog(wxWindow* dialog, bool show);
// Brings the main window forward with the view as its focus.
CORVANE_HOST_API void activateView();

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

// Asks the editor on top of the application's stack to draw the view again;
// nothing without one.
CORVANE_HOST_API void redrawActiveEditor();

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
