// The modeless "Properties" window: the kind and a description of the one
// component the selection concerns, in the active coordinate system. It
// follows the project's selection and modifications until it is closed.
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/PropertiesText.h"
#include "Plugins/Core/WxCommands.h"

#include <boost/signals2/connection.hpp>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace krxcore {

namespace {

// Holds the project and two observers on it; both lead to show(), which asks describeComponent for
// fresh texts.
class ComponentPropertiesDialog : public wxDialog {
public:
    explicit ComponentPropertiesDialog(boost::shared_ptr<component::Project> project)
        : wxDialog(wxTheApp->GetTopWindow(), wxID_ANY, "Properties", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
          m_pProject(std::move(project))
    {
        auto* grid = new wxFlexGridSizer(2, 5, 5);
        grid->AddGrowableCol(1);
        m_system = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        m_kind = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        grid->Add(new wxStaticText(this, wxID_ANY, "Coordinate System:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_system, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Object type:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_kind, 1, wxEXPAND);
        m_text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, 120),
                                wxTE_READONLY | wxTE_MULTILINE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(grid, 0, wxEXPAND | wxALL, 8);
        column->Add(m_text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizerAndFit(column);

        // Any modification refreshes the text, whichever component it touched, because the new
        // text may depend on the active axes too. The observers are connected after the controls
        // exist, since show() writes to them.
        m_modified = m_pProject->addProjectModificationObserver(
            [this](component::ProjectModificationData const&) { show({m_shownId}); });
        m_selection = m_pProject->addProjectSelectionObserver(
            [this](std::vector<component::ComponentId> const& ids) { show(ids); });
        // A modeless dialog is only hidden by the default close handling; Destroy() deletes it,
        // which also runs the disconnects in the destructor.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
        // The hook sees Escape before the focused text field does. Other keys must be skipped, or
        // copying and moving in the fields would stop working.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE)
                Close();
            else
                event.Skip();
        });

        std::vector<component::ComponentId> selected;
        // The observers report later changes only, so the present selection is read once here.
        component::getSelectedComponents(m_pProject, &selected);
        if (!selected.empty())
            show({selected.front()});
    }

    ~ComponentPropertiesDialog() override
    {
        // A plain connection does not disconnect when it is destroyed. Both callbacks capture
        // this, so a project outliving the window would otherwise call into a deleted dialog.
        m_modified.disconnect();
        m_selection.disconnect();
    }

private:
    void show(std::vector<component::ComponentId> const& ids)
    {
        // Starts empty, so anything but exactly one existing component blanks the kind and the
        // description; ids 5 and 7 together do so.
        PropertiesText text;
        if (ids.size() == 1 && m_pProject->getComponent(ids.front())) {
            m_shownId = ids.front();
            text = describeComponent(m_pProject, m_shownId);
            m_system->ChangeValue(wxString::FromUTF8(text.coordinateSystem));
        }
        m_kind->ChangeValue(wxString::FromUTF8(text.kind));
        m_text->ChangeValue(wxString::FromUTF8(text.text));
    }

    // Shared ownership keeps the project alive while the window is open.
    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::connection m_modified;
    boost::signals2::connection m_selection;
    component::ComponentId m_shownId = -1;
    wxTextCtrl* m_system;
    wxTextCtrl* m_kind;
    wxTextCtrl* m_text;
};

}  // namespace

void showPropertiesWindow(boost::shared_ptr<component::Project> const& project)
{
    // Must precede the construction, which uses wxTheApp and the project without checking them.
    if (!hasWindows() || !project)
        return;
    // No pointer is kept: the dialog deletes itself on closing, and each call opens another
    // window.
    auto* dialog = new ComponentPropertiesDialog(project);
    dialog->Show();
    dialog->SetFocus();
}

}  // namespace krxcore
