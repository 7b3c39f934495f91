// One run of the measuring command, shared by its window and its picking
// editor: the picks, the report kept up to date with the project, the
// drawing in the view, and the tie between the two ends (closing either
// ends the other, each exactly once). No windows here: the window is a
// MeasureDisplay, the view a source of MeasureView.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"
#include "Plugins/Core/MeasureOverlay.h"
#include "Plugins/Core/MeasureReport.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace graphics {
class GNodeVec;
}

namespace krxcore {

class MeasureDisplay {
public:
    virtual ~MeasureDisplay();
    // The list's labels (sorted as text) and the report, "\r\n" lines.
    virtual void showMeasurement(std::vector<std::string> const& labels, std::string const& report) = 0;
    // The editor ended first: the window goes too.
    virtual void destroyWindow() = 0;
};

class MeasureSession {
public:
    // editorCount: the editors on the stack before the command pushed its
    // own; closing the window pops back down to it, never below.
    MeasureSession(MeasureDisplay* display, std::size_t editorCount);
    ~MeasureSession();
    MeasureSession(MeasureSession const&) = delete;
    MeasureSession& operator=(MeasureSession const&) = delete;

    // Follows the document's project. A different project drops the picks
    // and the drawing: their component ids and points belong to the old one.
    void setProject(boost::shared_ptr<component::Project> const& project);
    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }

    // How the view maps points now; false while there is no view to draw in.
    typedef std::function<bool(MeasureView*)> ViewSource;
    void setViewSource(ViewSource source) { m_viewSource = std::move(source); }

    // A click in the view: a point taken on a component becomes a pick;
    // anything else (nothing taken, or a free point) starts over.
    void click(bool taken, component::ComponentId id, geom::PointNd<3> const& point, int kind);
    void resetPicks();
    // Writes the window's list and report from the picks, in the active
    // coordinate system of this moment.
    void refreshReport();
    // Every render of the view: the labels are placed again when the view
    // turned, zoomed or panned.
    void viewRendered(double const (&matrix)[16]);
    void rebuildOverlay();
    void removeOverlay();

    MeasureState const& getState() const { return m_state; }
    boost::shared_ptr<graphics::GNodeVec> const& getOverlay() const { return m_pOverlay; }
    std::vector<std::string> const& getLabels() const { return m_labels; }
    std::string const& getReport() const { return m_report; }

    // The two ends. Either unselects everything. The editor's close
    // destroys the window unless the window is already going; the
    // window's end pops the editors the command pushed unless the editor
    // is already closing, then asks the active editor to redraw.
    void editorClosed();
    void windowClosed();
    // The window is gone without closing (its owner went first).
    void detachDisplay() { m_pDisplay = nullptr; }
    bool isWindowClosed() const { return m_windowClosed; }
    bool isEditorClosed() const { return m_editorClosed; }

private:
    MeasureDisplay* m_pDisplay;
    std::size_t m_editorCount;
    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::scoped_connection m_modification;
    ViewSource m_viewSource;
    MeasureState m_state;
    MeasureViewWatch m_watch;
    boost::shared_ptr<graphics::GNodeVec> m_pOverlay;
    std::vector<std::string> m_labels;
    std::string m_report;
    bool m_editorClosed = false;
    bool m_windowClosed = false;
};

}  // namespace krxcore
