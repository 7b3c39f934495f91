/*
 * Asks for the stock tolerance through a replaceable function, so callers need not know whether a
 * window exists. installStockDialogs registers showDialog as that function, and askStockTolerance
 * calls whichever one is registered. The value travels through the caller's pointer: it fills the
 * field, and the evaluated entry is written back on OK.
 */
#include "Plugins/Operations/StockToleranceDialog.h"

#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Plugins/Operations/OperationServices.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <mutex>
#include <sstream>
#include <string>

namespace operations {

namespace {

// Guards s_asker, which is both set and copied under it.
std::mutex s_lock;
StockToleranceAsker s_asker;

class CreateStockFromOperationDialog : public wxDialog {
public:
    explicit CreateStockFromOperationDialog(double tolerance)
        : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Stock from Operation"),
          m_tolerance(tolerance)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "Stock Tolerance:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        std::ostringstream text;
        // The stream's default precision is six significant digits, so 0.12345678 is put in the
        // field as 0.123457.
        text << tolerance;
        m_field = new mfcutil::CHMXNumEdit(this, 4027, wxString(text.str()));
        row->Add(m_field, 1, wxEXPAND);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(row, 0, wxEXPAND | wxALL, 10);
        column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizerAndFit(column);
    }

    // wxWidgets calls this when OK is pressed; returning false keeps the dialog open after the
    // message, with m_tolerance unchanged.
    bool TransferDataFromWindow() override
    {
        double value = 0.0;
        if (m_field->evaluateExpression(m_field->GetValue().ToStdString(), value) != mfcutil::EvaluationValid) {
            wxMessageBox("Please enter a number.", "Corvane Quarix", wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        m_tolerance = value;
        return true;
    }

    double tolerance() const { return m_tolerance; }

private:
    mfcutil::CHMXNumEdit* m_field = nullptr;
    double m_tolerance;
};

// On Cancel it returns before the write, so the caller's value stays as it was.
bool showDialog(double* tolerance)
{
    CreateStockFromOperationDialog dialog(*tolerance);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *tolerance = dialog.tolerance();
    return true;
}

}  // namespace

void setStockToleranceAsker(StockToleranceAsker const& asker)
{
    std::lock_guard<std::mutex> lock(s_lock);
    s_asker = asker;
}

bool askStockTolerance(double* tolerance)
{
    StockToleranceAsker asker;
    {
        // The lock covers only the copy. Held during the call, it would block
        // setStockToleranceAsker for as long as the modal dialog is open.
        std::lock_guard<std::mutex> lock(s_lock);
        asker = s_asker;
    }
    return asker ? asker(tolerance) : true;
}

void installStockDialogs()
{
    // Without a graphical application s_asker is left alone; while it is empty, askStockTolerance
    // returns true and does not touch the tolerance.
    if (!wxTheApp || !wxTheApp->IsGUI())
        return;
    setStockToleranceAsker(&showDialog);
}

}  // namespace operations
