// The measuring command in the program: the small modeless "Measure"
// window with the picked items and the report, and the editor that turns
// clicks in the view into picks and draws the measurement over the model.
// Closing either ends the other.
#pragma once

#include "Client/PointSelectionEditor.h"
#include "Plugins/Core/MeasureSession.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <wx/dialog.h>

class wxListBox;
class wxTextCtrl;

namespace krxcore {

class MeasureDialog : public wxDialog, public MeasureDisplay {
public:
    // Control ids of the window.
    static const int listId = 6000;
    static const int reportId = 6100;

    // Records the editors on the stack now and follows the document's
    // project from this one on.
    explicit MeasureDialog(boost::shared_ptr<component::Project> const& project);
    ~MeasureDialog() override;
    bool CreateWindow(wxWindow* owner);
    // Ends the measuring editor before the window goes.
    bool Destroy() override;

    void onProjectPtrChanged(boost::shared_ptr<component::Project> const& project);
    boost::shared_ptr<MeasureSession> const& getSession() const { return m_pSession; }

    void showMeasurement(std::vector<std::string> const& labels, std::string const& report) override;
    void destroyWindow() override { Destroy(); }

private:
    boost::shared_ptr<MeasureSession> m_pSession;
    boost::signals2::connection m_projectPtrChanged;
    wxListBox* m_list = nullptr;
    wxTextCtrl* m_report = nullptr;
    bool m_bEnding = false;
};

class MeasureEditor : public editor::PointSelectionEditor {
public:
    // Hides no window of its own and picks any component.
    explicit MeasureEditor(boost::shared_ptr<MeasureSession> session);
    ~MeasureEditor() override;
    void OnClose() override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;

    boost::shared_ptr<MeasureSession> const& getSession() const { return m_pSession; }

private:
    boost::shared_ptr<MeasureSession> m_pSession;
    bool m_bRenderSignal = false;
};

// The "Measure" menu command: opens the window beside the view and starts
// picking. Nothing without the program's editor stack.
void measureDistances(boost::shared_ptr<component::Project> const& project);

}  // namespace krxcore
