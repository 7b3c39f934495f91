// The wx window of the "IGES/STEP Import" dialog, for the plug-in and its
// display tests only: it maps its controls to an IgesImportDialog record,
// whose page logic decides everything.
#pragma once

#include "Client/MessageSink.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

namespace shapebridge {

// Maps the record's fields to the controls; every rule is the record's.
class WxImportDialog : public wxDialog {
public:
    // Controls are created first and filled last. The validators and event handlers keep using the
    // record through m_options, so the record must outlive the dialog.
    WxImportDialog(wxWindow* parent, IgesImportDialog& options)
        : wxDialog(parent, wxID_ANY, IgesImportDialog::caption), m_options(options)
    {
        wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, "What entities would you like to import?"), 0, wxALL, 6);
        m_curves = new wxCheckBox(this, wxID_ANY, "Curves");
        m_surfaces = new wxCheckBox(this, wxID_ANY, "Surfaces");
        top->Add(m_curves, 0, wxLEFT | wxRIGHT, 6);
        top->Add(m_surfaces, 0, wxLEFT | wxRIGHT, 6);
        wxStaticText* note = new wxStaticText(
            this, wxID_ANY, "Surfaces in the IGES/STEP file will be converted to triangulated meshes.");
        note->Wrap(320);
        top->Add(note, 0, wxALL, 6);

        wxFlexGridSizer* grid = new wxFlexGridSizer(3, 4, 6);
        // Each validator holds a pointer to a field of the record and moves the number both ways.
        // The control keeps its own clone, so these locals may go out of scope. The first argument
        // is the number of decimals, 6 and 2.
        wxFloatingPointValidator<double> toleranceValidator(6, &m_options.m_meshTolerance);
        wxFloatingPointValidator<double> angleValidator(2, &m_options.m_angularTolerance);
        m_tolerance = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, toleranceValidator);
        m_angle = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, angleValidator);
        m_automatic = new wxCheckBox(this, wxID_ANY, "Automatic");
        grid->Add(new wxStaticText(this, wxID_ANY, "Meshing tolerance:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_tolerance);
        // Empty cells keep the three columns in step: the tolerance row has no unit, and the last
        // row starts with a gap so that "Automatic" stands under the angle field.
        grid->AddSpacer(0);
        grid->Add(new wxStaticText(this, wxID_ANY, "Angular tolerance:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_angle);
        grid->Add(new wxStaticText(this, wxID_ANY, "degrees"), 0, wxALIGN_CENTER_VERTICAL);
        grid->AddSpacer(0);
        grid->Add(m_automatic);
        top->Add(grid, 0, wxALL, 6);

        wxStaticText* sewNote = new wxStaticText(
            this, wxID_ANY,
            "IGES files generally have no solid modeling information, so sewing after import is recommended. "
            "STEP data usually does not need sewing.");
        sewNote->Wrap(320);
        top->Add(sewNote, 0, wxALL, 6);
        m_sew = new wxCheckBox(this, wxID_ANY, "Sew after importing");
        top->Add(m_sew, 0, wxLEFT | wxRIGHT, 6);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 6);
        // Fitting takes the size from the sizer's contents, so it comes after the last control is
        // added.
        SetSizerAndFit(top);

        // A tick takes over all the controls, not just this one, and so also enables or disables
        // the angle field at once.
        m_automatic->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { takeValues(); });
        m_angle->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            // Skipping the event lets the text control do its own handling of the lost focus.
            e.Skip();
            takeValues();
            // The check works on the record, so the typed angle has to be taken over first. An
            // empty message means there is nothing to report.
            std::string const message = m_options.checkAngularTolerance();
            if (!message.empty())
                wxMessageBox(message, applicationCaption, wxOK, this);
        });
        showValues();
    }

    // The base class runs the validators, which write the two numbers. If one refuses its text,
    // the ticks are not copied either and false is returned, which also keeps OK from closing the
    // dialog.
    bool TransferDataFromWindow() override
    {
        if (!wxDialog::TransferDataFromWindow())
            return false;
        m_options.m_importCurves = m_curves->GetValue() ? 1 : 0;
        m_options.m_importSurfaces = m_surfaces->GetValue() ? 1 : 0;
        m_options.m_sewAfterImport = m_sew->GetValue() ? 1 : 0;
        m_options.m_automaticAngle = m_automatic->GetValue() ? 1 : 0;
        // The record is asked only after the ticks are stored, so that its answer fits what the
        // user now sees.
        m_angle->Enable(m_options.isAngularToleranceEnabled());
        return true;
    }

    // The opposite direction: the validators fill the two text fields, while the check boxes have
    // none and are set by hand. Needs all the controls to exist.
    void showValues()
    {
        TransferDataToWindow();
        m_curves->SetValue(m_options.m_importCurves != 0);
        m_surfaces->SetValue(m_options.m_importSurfaces != 0);
        m_sew->SetValue(m_options.m_sewAfterImport != 0);
        m_automatic->SetValue(m_options.m_automaticAngle != 0);
        m_angle->Enable(m_options.isAngularToleranceEnabled());
    }
    // What the controls hold goes into the record at once, so it stays there
    // even when the dialog is then cancelled.
    void takeValues() { TransferDataFromWindow(); }

public:
    // Not owned. The controls below belong to the dialog as their parent window, which deletes
    // them.
    IgesImportDialog& m_options;
    wxCheckBox* m_curves;
    wxCheckBox* m_surfaces;
    wxTextCtrl* m_tolerance;
    wxTextCtrl* m_angle;
    wxCheckBox* m_automatic;
    wxCheckBox* m_sew;
};


}  // namespace shapebridge
