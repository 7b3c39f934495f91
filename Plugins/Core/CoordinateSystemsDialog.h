// The modeless "Coordinate Systems" dialog: edits the active coordinate
// system live, all of it one undo step on OK and nothing on Cancel.
#pragma once

#include "Plugins/Core/CoordinateSystemPicks.h"
#include "Plugins/Core/CoordinateSystems.h"

#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>

#include <memory>

class wxChoice;
class wxTextCtrl;

namespace mfcutil {
class CHMXNumEdit;
}

namespace krxcore {

class CoordinateSystemsDialog : public wxDialog {
public:
    CoordinateSystemsDialog(boost::shared_ptr<component::Project> project, bool create);
    ~CoordinateSystemsDialog() override;

    // Reads the fields and writes the active system; the fields then show
    // what was stored.
    void applyToActiveCS();
    void loadFromActiveCS();
    void flip(int button);
    void finish(bool ok);
    AxesValues const& values() const { return m_values; }

    // The pick buttons: 6027 origin, 6031-6033 an axis along a curve,
    // 6034-6036 an axis through a point, 6040 Z normal to an arc. The
    // editor hides the dialog until it is popped.
    void startPick(int buttonId);
    // What the pick editors read and hand back: the fields go into the
    // controls and are written into the active system at once.
    CsPickFields pickFields() const;
    geom::Transform activeTransform() const;
    void takePick(CsPickFields const& fields);
    int dependentAxis() const { return m_dependentAxis; }
    boost::shared_ptr<component::Project> const& project() const { return m_pProject; }

private:
    void showValues();
    void updateControlStates();

    boost::shared_ptr<component::Project> m_pProject;
    std::unique_ptr<CoordinateSystemEdit> m_pEdit;
    AxesValues m_values;
    // The axis an alignment recomputes; carries over between picks.
    int m_dependentAxis = 0;
    wxTextCtrl* m_name = nullptr;
    mfcutil::CHMXNumEdit* m_fields[4] = {};  // X, Y, Z, rotation angle
    wxChoice* m_axis = nullptr;
    bool m_bEditorPushed = false;
};

// Opens the dialog on the active system, or on a new "New Local CS".
void openCoordinateSystemsDialog(boost::shared_ptr<component::Project> const& project, bool create);

}  // namespace krxcore
