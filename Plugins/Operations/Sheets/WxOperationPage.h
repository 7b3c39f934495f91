// A property page built from its page model's fields: the page maps the
// controls to the model and shows what the model answers. Pages with
// controls of their own (the tool picture, the hole list) derive from it.
// A page given less room than its fields (a small or scaled screen)
// scrolls, so every field stays in reach.
#pragma once

#include "Plugins/Operations/Sheets/PageModel.h"

#include <wx/longlong.h>
#include <wx/scrolwin.h>

#include <map>
#include <memory>
#include <set>
#include <string>

class wxStaticText;
class wxTextCtrl;
class wxSizer;

namespace sheets {

class WxOperationPage : public wxScrolledWindow {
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
    // The last refusal's message (for tests).
    std::string const& getLastRefusal() const { return m_lastRefusal; }
    // The control of field id, for tests and for pages that add to it.
    wxWindow* control(int id) const;
    // Lays the fields out in two columns; the extras go below each column.
    // Called once, by the page's maker.
    void build(wxSizer* extraLeft = nullptr, wxSizer* extraRight = nullptr);

protected:
    // Scrolls to a field that takes the focus.
    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
    // A button of the page was clicked.
    virtual void onButton(int id);
    // A field the page refuses (text that is no number, a value out of
    // its range): the user is told why, and the field keeps what was typed
    // and gets the focus back. False when one was found.
    bool checkRefusals();
    void refuse(int id, std::string const& why);
    // A text field was left; typed is what it held before a numeric field
    // evaluated it.
    void leaveField(int id, wxTextCtrl* field, std::string const& typed);

    std::unique_ptr<OperationPageModel> m_model;
    std::map<int, wxWindow*> m_controls;
    std::map<int, wxStaticText*> m_labels;
    std::map<int, wxWindow*> m_suffixes;
    std::set<int> m_refused;
    std::string m_lastRefusal;
    // The refusal last shown: field, text, when its box closed.
    int m_shownId = 0;
    std::string m_shownText;
    wxLongLong m_shownAt = 0;
    bool m_busy = false;
};

}  // namespace sheets
