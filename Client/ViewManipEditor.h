// The view's navigation modes: zoom to a rectangle, rotate and pan with the
// left button. Each runs as an editor on the stack until Esc, its command
// again or another navigation command; the wheel keeps zooming meanwhile.
#pragma once

#include "Client/Editor.h"
#include "Client/ProjectAnnotations.h"

#include <boost/shared_ptr.hpp>

#include <wx/gdicmn.h>

namespace component {
class Project;
}
namespace graphics {
class GPolyline;
}

class CORVANE_HOST_API ViewManipEditor : public editor::Editor {
public:
    // Leaves the mode.
    bool OnEscKey() override;
};

class CORVANE_HOST_API ZoomEditor : public ViewManipEditor {
public:
    explicit ZoomEditor(boost::shared_ptr<component::Project> project);
    ~ZoomEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnKillActive(bool covered) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnLButtonUp(unsigned flags, wxPoint point) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;

private:
    boost::shared_ptr<component::Project> m_pProject;
    // Joins the project component's drawing while a drag is under way.
    client::SelectionBand m_band;
};

class CORVANE_HOST_API RotateEditor : public ViewManipEditor {
public:
    ~RotateEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnLButtonUp(unsigned flags, wxPoint point) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;
};

class CORVANE_HOST_API PanEditor : public ViewManipEditor {
public:
    ~PanEditor() override;
    void OnSetActive(bool reactivated) override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnLButtonUp(unsigned flags, wxPoint point) override;
    void OnMouseMove(unsigned flags, wxPoint point) override;
};
