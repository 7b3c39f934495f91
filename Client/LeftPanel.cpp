/*
 * Shows plug-in pages as notebook tabs and tells a page when it becomes active. m_pages and the
 * notebook's tabs must stay in the same order, since OnPageChanged uses the tab number as an index
 * into m_pages. addPage is the one place that extends both.
 */
#include "Client/LeftPanel.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

LeftPanel::LeftPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(defaultWidth, -1))
{
    m_pNotebook = new wxNotebook(this, wxID_ANY);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pNotebook, 1, wxEXPAND);
    SetSizer(sizer);
    m_pNotebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &LeftPanel::OnPageChanged, this);
}

LeftPanel::~LeftPanel()
{
    // The notebook's windows go with it; the pages only forget them.
    for (auto const& page : m_pages)
        page->setWindow(nullptr);
}

void LeftPanel::addPage(boost::shared_ptr<plugin::LeftPanelPage> const& page)
{
    if (!page)
        return;
    wxWindow* window = page->createWindow(m_pNotebook);
    if (!window)
        return;
    page->setWindow(window);
    // Stored before AddPage, so that a page-changed event raised during that call finds its page,
    // and so that size() == 1 selects the first page added.
    m_pages.push_back(page);
    m_pNotebook->AddPage(window, wxString::FromUTF8(page->getTitle().c_str()), m_pages.size() == 1);
}

void LeftPanel::activatePage(int index)
{
    enablePanel(true, false);
    if (index >= 0 && std::size_t(index) < m_pages.size())
        m_pNotebook->SetSelection(std::size_t(index));
}

void LeftPanel::enablePanel(bool enable, bool firstPageOnly)
{
    if (firstPageOnly) {
        // The page's own window changes here; the notebook's enabled state is left as it is.
        if (!m_pages.empty() && m_pages.front()->getWindow())
            m_pages.front()->getWindow()->Enable(enable);
        return;
    }
    m_pNotebook->Enable(enable);
}

void LeftPanel::createSheet()
{
    if (!m_pages.empty() && m_pNotebook->GetSelection() == wxNOT_FOUND)
        m_pNotebook->SetSelection(0);
    Layout();
}

void LeftPanel::OnPageChanged(wxBookCtrlEvent& event)
{
    int selected = event.GetSelection();
    if (selected >= 0 && std::size_t(selected) < m_pages.size())
        m_pages[std::size_t(selected)]->onSetActive();
    event.Skip();
}
