#include "Client/Editor.h"

#include "Client/CorvaneUniversalClientView.h"

namespace editor {

namespace {
CCorvaneUniversalClientView* g_view = nullptr;
}

Editor::~Editor() = default;

void Editor::redraw()
{
    if (CCorvaneUniversalClientView* view = getView())
        view->invalidate();
}

int Editor::PreTranslateMessage(wxEvent&) { return 0; }

CCorvaneUniversalClientView* Editor::getView() { return g_view; }

void Editor::setView(CCorvaneUniversalClientView* view) { g_view = view; }

EditorManager::~EditorManager() = default;

void EditorManager::pushEditor(boost::shared_ptr<Editor> editor)
{
    if (!editor)
        return;
    if (!m_editors.empty())
        m_editors.back()->OnKillActive(true);
    editor->m_pManager = weak_from_this();
    m_editors.push_back(editor);
    editor->OnInit();
    editor->OnSetActive(false);
}

bool EditorManager::popEditor()
{
    if (m_editors.empty())
        return false;
    boost::shared_ptr<Editor> top = m_editors.back();
    top->OnKillActive(false);
    top->OnClose();
    m_editors.pop_back();
    if (!m_editors.empty())
        m_editors.back()->OnSetActive(true);
    return true;
}

boost::shared_ptr<Editor> EditorManager::getActiveEditor() const
{
    return m_editors.empty() ? boost::shared_ptr<Editor>() : m_editors.back();
}

}  // namespace editor
