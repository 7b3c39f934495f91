// The modeless "Geometry" dialog of one geometry group. It opens on an open
// "Edit Geometry" step and closes only by committing it: OK, Escape and the
// close box all keep what was done. Picking runs in the view above it.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/Core/GeometryGroupEdit.h"

#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>

#include <memory>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace graphics {
class DisplayToolpathSetter;
}

namespace krxcore {

class EditGeometryDialog : public wxDialog {
public:
    explicit EditGeometryDialog(std::unique_ptr<GeometryGroupEdit> edit);
    ~EditGeometryDialog() override;

    int getVariant() const { return m_variant; }
    double getAngularThreshold() const { return m_angularThreshold; }
    GeometryGroupEdit& getEdit() { return *m_pEdit; }

    void updateGeometryCounts();
    // A Select button's picking for the kind.
    void selectGeometry(int kind);
    void showGeometry(int kind);
    // One step of the spin control (the up arrow is -1).
    void stepThreshold(int delta);
    // Reads the threshold; false, with a message, when it is no number.
    bool readThreshold();
    // Stores the name and systems, commits, and goes.
    void OnOK();
    bool Destroy() override;

private:
    void tearDown();
    void buildRootLayout();
    void buildGroupLayout();
    void fillChoice(wxChoice* choice, int kind);
    static component::ComponentId chosenId(wxChoice const* choice);

    std::unique_ptr<GeometryGroupEdit> m_pEdit;
    std::unique_ptr<graphics::DisplayToolpathSetter> m_pToolpathDisplay;
    double m_angularThreshold = 30.0;
    int m_variant;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_system = nullptr;
    wxChoice* m_rotaryAxis = nullptr;
    wxCheckBox* m_preselect = nullptr;
    wxTextCtrl* m_threshold = nullptr;
    bool m_bEditorPushed = false;
    bool m_bClosing = false;
};

// Opens the dialog for a geometry group; anything else opens nothing.
void editGeometry(boost::shared_ptr<component::Project> const& project, component::ComponentId groupId);

}  // namespace krxcore
