/*
 * Pushes a dialog editor when constructed and pops it on release or destruction. The weak pointer
 * does not keep alive an editor that the stack has dropped.
 */
#include "Client/DialogEditorHold.h"

#include "Client/Editor.h"

#include <boost/make_shared.hpp>

namespace editor {

DialogEditorHold::DialogEditorHold(int snapType)
{
    if (auto manager = EditorManager::getInstance()) {
        auto dialogEditor = boost::make_shared<ModalDialogEditor>([](wxEvent&) { return 0; }, snapType);
        m_pEditor = dialogEditor;
        manager->pushEditor(dialogEditor);
    }
}

DialogEditorHold::~DialogEditorHold() { release(); }

void DialogEditorHold::release()
{
    boost::shared_ptr<Editor> held = m_pEditor.lock();
    m_pEditor.reset();
    auto manager = EditorManager::getInstance();
    // With another editor on top, popping would remove the wrong one.
    if (held && manager && manager->getActiveEditor() == held)
        manager->popEditor();
}

}  // namespace editor
