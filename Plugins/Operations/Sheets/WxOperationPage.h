// A property page built from its page model's fields: the page maps the
// controls to the model and shows what the model answers. Pages with
// controls of their own (the tool picture, the hole list) derive from it.
#pragma once

#include "Plugins/Operations/Sheets/PageModel.h"

#include <wx/panel.h>

#include <map>
#include <memory>

class wxStaticText;
class wxSizer;

namespace sheets {

class WxOperationPage : public wxPanel {
public:
    WxOperationPage(wxWindow* parent, std::unique_ptr<OperationPageModel> model);
    ~WxOperationPage() override;

    OperationPageModel& model() { return *m_model; }
    // The page comes to the front / is left (false keeps it up).
    virtual void activate();
    virtual bool deactivate();
    // Controls from the operation.
    virtual void refresh();
    // What the controls hold now.
    PageState collect() const;
    // The control of field id, for tests and for pages that add to it.
    wxWindow* control(int id) const;
    // Lays the fields out in two columns; the extras go below each column.
    // Called once, by the page's maker.
    void build(wxSizer* extraLeft = nullptr, wxSizer* extraRight = nullptr);

protected:
    // A button of the page was clicked.
    virtual void onButton(int id);
    // A numeric field holds text that is no number: the user is told and
    // the stored value shown again.
    bool checkNumbers();

    std::unique_ptr<OperationPageModel> m_model;
    std::map<int, wxWindow*> m_controls;
    std::map<int, wxStaticText*> m_labels;
    std::map<int, wxWindow*> m_suffixes;
    bool m_busy = false;
};

}  // namespace sheets
