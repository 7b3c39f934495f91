// Keeping a modeless dialog of a plug-in up beside the view: its dialog
// editor on the editor stack for as long as the dialog lives, and making
// and showing such a dialog.
#pragma once

#include "Client/HostApi.h"

#include <boost/weak_ptr.hpp>

namespace editor {

class Editor;

// The dialog editor of a dialog kept up beside the view: pushed with the
// dialog (commands off; snapType -1 keeps the snap type), popped with it
// when it is still the active one.
class CORVANE_HOST_API DialogEditorHold {
public:
    explicit DialogEditorHold(int snapType = -1);
    ~DialogEditorHold();
    DialogEditorHold(DialogEditorHold const&) = delete;
    DialogEditorHold& operator=(DialogEditorHold const&) = delete;
    void release();

private:
    boost::weak_ptr<Editor> m_pEditor;
};

// Makes a new modeless dialog's window and shows it with the focus; a
// dialog whose window cannot be made is dropped.
template <class Dialog>
void showNewDialog(Dialog* dialog)
{
    if (!dialog->CreateWindow()) {
        delete dialog;
        return;
    }
    dialog->Show();
    dialog->SetFocus();
}

}  // namespace editor
