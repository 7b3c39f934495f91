// The modeless property sheet of a 2-axis, 3-axis or 5-axis operation:
// tool, cut control, pre-drilled holes (2-axis and 3-axis) and options,
// with OK and Cancel. The sheet closes the transaction its caller opened.
#pragma once

#include "Plugins/Operations/Sheets/SheetModel.h"

#include <wx/propdlg.h>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace editor {
class Editor;
}

namespace sheets {

class WxOperationPage;

class OperationPropertySheet : public wxPropertySheetDialog {
public:
    OperationPropertySheet(wxWindow* parent, boost::shared_ptr<CorvaneOperation> const& operation, bool isNew);
    ~OperationPropertySheet() override;

    std::vector<WxOperationPage*> const& getPages() const { return m_pages; }
    WxOperationPage* getActivePage() const;
    SheetSession const& getSession() const { return m_session; }

    // OK: false when a check failed (the message was shown, the sheet
    // stays); otherwise the sheet is gone.
    bool OnOK();
    void OnCancel();
    // The previous-operation pick of the cut-control page, as its button.
    void startPreviousOperationPick();

    // The last message the OK checks showed (for tests).
    std::string const& getLastCheckMessage() const { return m_lastCheckMessage; }

private:
    // A sheet larger than the screen's work area is made to fit it (its
    // pages scroll) and is kept on it.
    void fitOnScreen();
    void closeEditor();
    // Pops the editor and destroys the window; the session outlives it.
    SheetSession closeWindow();

    SheetSession m_session;
    std::vector<WxOperationPage*> m_pages;
    boost::shared_ptr<editor::Editor> m_editor;
    bool m_wasHidden = false;
    bool m_closing = false;
    std::string m_lastCheckMessage;
};

// Opens the sheet of the operation, modeless; false without a display.
bool openOperationSheet(boost::shared_ptr<component::Component> const& operation, bool isNew, bool pickPrevious);
// The sheet open now, if any (one per program).
OperationPropertySheet* getOpenOperationSheet();

}  // namespace sheets
