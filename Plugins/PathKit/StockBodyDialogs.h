// The modeless "Cylindrical Body", "Rectangular Body" and "Sweep Body"
// dialogs. They only map their controls to the toolkit-free values of
// StockBodies.h and SweepBody.h. While one is open it holds a dialog editor
// on the editor stack (the program's commands are off); picking in the view
// pushes a selection editor that hides it until the picking ends. A dialog
// deletes itself once its window is gone.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/PathKit/StockBodies.h"

#include <boost/shared_ptr.hpp>

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

class wxChoice;
class wxRadioButton;
class wxSizer;

namespace component {
class Project;
}
namespace editor {
class DialogEditorHold;
}
namespace mfcutil {
class CHMXNumEdit;
}

namespace pathkit {

// The controls' ids: the dialogs' resource numbers (5001 to 5039) moved
// above wx's stock ids (5000 to 5999), whose text controls would take
// 5032 for "copy" and grey it out.
inline int stockControlId(int resourceNumber)
{
    return resourceNumber + 1000;
}

// What the three dialogs share: the dialog editor, the ending and the
// numeric fields, whose shown text stands for the exact value until the
// user changes it.
class StockDialogBase : public wxDialog {
public:
    ~StockDialogBase() override;
    bool Destroy() override;

    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }

protected:
    StockDialogBase(boost::shared_ptr<component::Project> project, component::ComponentId setupId, int snapType);

    bool createFrame(char const* caption);
    mfcutil::CHMXNumEdit* addField(wxWindow* parent, int id, char const* label);
    void showValue(mfcutil::CHMXNumEdit* field, double value);
    // False, after saying which field, when the text is not a number.
    bool readValue(mfcutil::CHMXNumEdit* field, double* value);
    // The dialog's own refusals and the CAD plug-in's answer.
    void tell(std::string const& text);
    // Lays the dialog out: the picture left of the fields, extra (if any)
    // left of OK and Cancel. Then pushes the dialog editor and binds OK,
    // Cancel and the close box.
    void finishLayout(wxWindow* picture, wxSizer* fields, wxWindow* extra);
    virtual void OnOK() = 0;
    void OnCancel();

    boost::shared_ptr<component::Project> m_pProject;
    component::ComponentId m_setupId;

private:
    struct Field {
        mfcutil::CHMXNumEdit* edit;
        std::string label;
        std::string shown;
        double value;
    };
    std::vector<Field> m_fields;
    int m_snapType;
    std::unique_ptr<editor::DialogEditorHold> m_pHold;
    // The window that opened this one for a setup (the setup editor): off
    // while this one is open, so that it cannot end underneath.
    wxWeakRef<wxWindow> m_pOwner;
    bool m_bEnding = false;
};

class CreateCylinderDialog : public StockDialogBase {
public:
    CreateCylinderDialog(boost::shared_ptr<component::Project> project, component::ComponentId setupId);
    bool CreateWindow();

    CylinderBody const& getValues() const { return m_values; }
    // The picking editor ended with the project's selection: fit to it.
    void fitToSelection();
    void OnFromBoundingBox();
    void OnAxis(int axis);
    void OnOK() override;

private:
    // Edits to values; false (said why) when a field is not a number.
    bool saveFields();
    void showFields();

    CylinderBody m_values;
    mfcutil::CHMXNumEdit* m_pBase[3] = {nullptr, nullptr, nullptr};
    mfcutil::CHMXNumEdit* m_pLength = nullptr;
    mfcutil::CHMXNumEdit* m_pDiameter = nullptr;
    mfcutil::CHMXNumEdit* m_pAccuracy = nullptr;
    wxRadioButton* m_pAxis[3] = {nullptr, nullptr, nullptr};
};

class CreateRectangularBoxDialog : public StockDialogBase {
public:
    CreateRectangularBoxDialog(boost::shared_ptr<component::Project> project, component::ComponentId setupId);
    bool CreateWindow();

    BoxBody const& getValues() const { return m_values; }
    void fitToSelection();
    void OnFromBoundingBox();
    void OnOK() override;

private:
    bool saveFields();
    void showFields();

    BoxBody m_values;
    // Edits 5001 to 5006: the first corner's x, y, z, then the second's.
    mfcutil::CHMXNumEdit* m_pCorner[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

class CreateSweepDialog : public StockDialogBase {
public:
    explicit CreateSweepDialog(boost::shared_ptr<component::Project> project);
    bool CreateWindow();

    component::ComponentId getFaceMeshId() const { return m_faceMeshId; }
    void setFaceMeshId(component::ComponentId id) { m_faceMeshId = id; }
    void OnSelectFace();
    void OnOK() override;

private:
    double m_angle;
    component::ComponentId m_faceMeshId = -1;
    mfcutil::CHMXNumEdit* m_pAngle = nullptr;
    wxChoice* m_pAxes = nullptr;
    std::vector<component::ComponentId> m_axesIds;
};

// Make and show the dialogs (setupId -1: a free body); nothing when the
// window cannot be made.
void showCreateCylinderDialog(boost::shared_ptr<component::Project> const& project, component::ComponentId setupId);
void showCreateRectangularBoxDialog(boost::shared_ptr<component::Project> const& project,
                                    component::ComponentId setupId);
void showCreateSweepDialog(boost::shared_ptr<component::Project> const& project);

}  // namespace pathkit
