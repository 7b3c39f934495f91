/*
 * Carries each click from the picks to the report and then to the drawing in the view. A project
 * modification rewrites only the report, while a render replaces the drawing when the view has
 * changed. The editor and the window may end in either order, and each end sets its flag before
 * touching the other, which stops the calls from going round in circles.
 */
#include "Plugins/Core/MeasureSession.h"

#include "Client/Editor.h"
#include "Client/ProjectAnnotations.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/Params.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"

namespace krxcore {

MeasureDisplay::~MeasureDisplay() = default;

MeasureSession::MeasureSession(MeasureDisplay* display, std::size_t editorCount)
    : m_pDisplay(display), m_editorCount(editorCount)
{
}

MeasureSession::~MeasureSession()
{
    // The observer calls into this object, so it is cut off before the drawing is taken out.
    m_modification.disconnect();
    removeOverlay();
}

void MeasureSession::setProject(boost::shared_ptr<component::Project> const& project)
{
    // Must run before m_pProject changes, because the old drawing hangs in the old project's
    // model. Setting the same project again keeps the picks.
    if (project != m_pProject) {
        removeOverlay();
        m_state.resetPicks();
    }
    m_pProject = project;
    // Needed for a null project, where no new connection replaces the old one.
    m_modification.disconnect();
    if (m_pProject)
        m_modification = m_pProject->addProjectModificationObserver(
            [this](component::ProjectModificationData const&) { refreshReport(); });
    refreshReport();
}

void MeasureSession::click(bool taken, component::ComponentId id, geom::PointNd<3> const& point, int kind)
{
    // The labels are placed below for the current view, so the next render need only record its
    // matrix.
    m_watch.takeSnapshotNext();
    if (taken && id != -1)
        m_state.addPick(id, point, kind);
    else
        m_state.resetPicks();
    refreshReport();
    rebuildOverlay();
}

void MeasureSession::resetPicks()
{
    m_state.resetPicks();
    refreshReport();
}

void MeasureSession::refreshReport()
{
    // Cleared first so that without a project the window is shown empty texts.
    m_labels.clear();
    m_report.clear();
    if (m_pProject) {
        // Read every time: the options have no change notification.
        util::Parameterized options;
        if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
            settings->readParams(util::optionKeys::Options, options);
        m_labels = m_state.labels(*m_pProject);
        m_report = m_state.report(*m_pProject, options);
    }
    if (m_pDisplay)
        m_pDisplay->showMeasurement(m_labels, m_report);
}

void MeasureSession::viewRendered(double const (&matrix)[16])
{
    if (m_watch.viewChanged(matrix))
        rebuildOverlay();
}

void MeasureSession::rebuildOverlay()
{
    MeasureView view;
    // An empty source must be tested before it is called, as an empty std::function throws. The
    // closed flag keeps a late render from hanging the drawing again.
    if (!m_pProject || m_editorClosed || !m_viewSource || !m_viewSource(&view)) {
        removeOverlay();
        return;
    }
    showMeasureOverlay(m_pProject, m_state, view, &m_pOverlay);
}

void MeasureSession::removeOverlay()
{
    if (!m_pOverlay)
        return;
    // Without a project there is no model node to take the drawing from, so only the reference is
    // dropped.
    if (!m_pProject) {
        m_pOverlay.reset();
        return;
    }
    removeMeasureOverlay(*m_pProject, &m_pOverlay);
    // The viewers draw the project component again, without it.
    client::projectDrawingChanged(m_pProject);
}

void MeasureSession::editorClosed()
{
    if (m_editorClosed)
        return;
    // Set before destroyWindow, which can come back through windowClosed; that then finds the flag
    // and pops no editors.
    m_editorClosed = true;
    if (m_pProject)
        component::unselectAllComponents(m_pProject);
    removeOverlay();
    if (!m_windowClosed && m_pDisplay)
        m_pDisplay->destroyWindow();
}

void MeasureSession::windowClosed()
{
    if (m_windowClosed)
        return;
    // Set before the editors are popped, so an editorClosed call arriving from there does not
    // destroy the window a second time.
    m_windowClosed = true;
    m_modification.disconnect();
    // The window no longer shows anything.
    m_pDisplay = nullptr;
    if (m_pProject)
        component::unselectAllComponents(m_pProject);
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    if (!manager)
        return;
    // With 2 editors recorded and 4 on the stack, two are popped. A failed pop ends the loop,
    // which would otherwise never finish.
    if (!m_editorClosed)
        while (manager->getNumberOfEditors() > m_editorCount)
            if (!manager->popEditor())
                break;
    if (boost::shared_ptr<editor::Editor> active = manager->getActiveEditor())
        active->redraw();
}

}  // namespace krxcore
