/*
 * Shows the layers in a grid, turns clicks and cell edits into model calls, and runs the mode in
 * which a chosen row receives the selection. Project changes arrive through an observer that calls
 * refresh, which rebuilds the model and refills the grid; edits begun in a grid event skip that
 * call and queue a refresh instead. The move mode normally starts by pushing a MoveToLayerEditor,
 * whose activation calls back into the page. A single page object, made on first use, serves both
 * the panel and the command. Its window pointers are null before createWindow and after the window
 * is destroyed.
 */
#include "Plugins/Core/LayerManagerPage.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/Editor.h"
#include "Client/KrxStatusBar.h"
#include "Client/MainFrame.h"
#include "Client/PluginInterface.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/CoreMessages.h"
#include "Plugins/Core/WxCommands.h"

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace krxcore {

namespace {

// The values must match the order in which createWindow appends the columns and refresh pushes the
// cell values.
enum Column { NumberColumn, VisibilityColumn, EntitiesColumn, DescriptionColumn };

// The rows' store, drawing the active layer's row semibold in red.
class LayerListStore : public wxDataViewListStore {
public:
    bool GetAttrByRow(unsigned row, unsigned, wxDataViewItemAttr& attr) const override
    {
        // A row can exist before its flag does, because refresh appends the item first; such a row
        // gets the default look.
        if (row >= m_active.size() || !m_active[row])
            return false;
        attr.SetColour(wxColour(210, 0, 9));
        attr.SetBold(true);
        return true;
    }
    // One flag per row of the store, in the order refresh appended them.
    std::vector<bool> m_active;
};

char const* const movePrompt = "Select a layer as the destination of your element than press ESC.";

boost::shared_ptr<editor::EditorManager> editorManager()
{
    // dynamic_cast of a null wxTheApp yields null, so this also works without an application
    // object.
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    return app ? app->getEditorManager() : boost::shared_ptr<editor::EditorManager>();
}

KrxStatusBar* statusBar()
{
    auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
    return frame ? frame->getKrxStatusBar() : nullptr;
}

// The interaction mode of the move-to-layer command: while it is on top of
// the editor stack the menus are greyed, the prompt shows, and a row chosen
// in the layer page receives the selection; Esc anywhere cancels.
class MoveToLayerEditor : public editor::Editor {
public:
    explicit MoveToLayerEditor(LayerManagerDialog& page) : m_page(page) {}

    void OnSetActive(bool) override
    {
        disableKRXMenu();
        if (KrxStatusBar* bar = statusBar()) {
            bar->setPaneText(0, movePrompt);
            bar->setPaneBackground(0, 0x00FFFF);
        }
        m_page.beginMoveToLayer();
    }
    void OnKillActive(bool) override { leave(); }
    void OnClose() override { leave(); }
    int PreTranslateMessage(wxEvent& event) override
    {
        // The event type is tested first because only then is the cast to wxKeyEvent valid.
        if (event.GetEventType() == wxEVT_KEY_DOWN
            && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
            m_page.endMoveToLayer(true);
            // Not from inside the editor's own call.
            wxTheApp->CallAfter([] { popMoveToLayerEditor(); });
            return 1;
        }
        return 0;
    }

private:
    // Can run more than once for one editor, since both OnKillActive and OnClose call it;
    // repeating it only sets the same state again. The selection is kept here, and the paths that
    // should clear it do so themselves.
    void leave()
    {
        enableKRXMenu();
        if (KrxStatusBar* bar = statusBar()) {
            bar->setPaneText(0, "");
            bar->setPaneBackground(0, 0xFFFFFF);
        }
        m_page.endMoveToLayer(false);
    }

    // Not owned. beginMoveToLayer passes the page held by page(), which stays alive for the rest
    // of the run.
    LayerManagerDialog& m_page;
};

}  // namespace

void popMoveToLayerEditor()
{
    // Testing the type of the active editor makes a call harmless when the mode has already ended
    // or another editor lies on top.
    if (auto editors = editorManager())
        if (boost::dynamic_pointer_cast<MoveToLayerEditor>(editors->getActiveEditor()))
            editors->popEditor();
}

LayerManagerDialog::LayerManagerDialog(boost::shared_ptr<component::Project> const& project)
{
    setProject(project);
    addProjectPtrChangedObserver([this](boost::shared_ptr<component::Project> const& p) { setProject(p); },
                                 &m_projectPtr);
}

LayerManagerDialog::~LayerManagerDialog()
{
    // Both callbacks capture this, so they must be cut before the object goes.
    m_projectPtr.disconnect();
    m_modified.disconnect();
}

void LayerManagerDialog::setProject(boost::shared_ptr<component::Project> const& project)
{
    // Drops the observer of the previous project first, otherwise its changes would go on
    // refreshing this page.
    m_modified.disconnect();
    m_moving = false;
    m_model.setProject(project);
    if (project)
        m_modified = project->addProjectModificationObserver([this](component::ProjectModificationData const&) {
            // The flag works once: it swallows a single notification, the one caused by an edit
            // made inside a grid event, and then clears itself.
            if (m_skipNextRefresh) {
                m_skipNextRefresh = false;
                return;
            }
            refresh();
        });
    refresh();
}

wxWindow* LayerManagerDialog::createWindow(wxWindow* parent)
{
    m_pWindow = new wxPanel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto addButton = [&](char const* label, std::function<void()> action) {
        auto* button = new wxButton(m_pWindow, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        // The action is copied into the handler, as the parameter is gone when the button is
        // pressed.
        button->Bind(wxEVT_BUTTON, [action](wxCommandEvent&) { action(); });
        buttons->Add(button, 0, wxRIGHT, 2);
    };
    addButton("Current Layer", [this] { OnCurrentLayer(); });
    addButton("All Visible", [this] { OnAllVisible(true); });
    addButton("All Invisible", [this] { OnAllVisible(false); });
    addButton("Empty", [this] { OnEmpty(); });
    column->Add(buttons, 0, wxALL, 2);

    m_pPrompt = new wxStaticText(m_pWindow, wxID_ANY, movePrompt);
    m_pPrompt->SetBackgroundColour(wxColour(255, 255, 0));
    m_pPrompt->Hide();
    column->Add(m_pPrompt, 0, wxEXPAND | wxALL, 2);

    m_pGrid = new wxDataViewListCtrl(m_pWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxDV_SINGLE | wxDV_ROW_LINES);
    // The store has to be in place before any column is appended, because wxDataViewListCtrl
    // registers each column with its store too. The control takes its own reference, so DecRef
    // gives up the one from new and leaves the control as owner.
    auto* store = new LayerListStore;
    m_pGrid->AssociateModel(store);
    store->DecRef();
    const int sortable = wxDATAVIEW_COL_SORTABLE | wxDATAVIEW_COL_RESIZABLE;
    // Rendering as "long" keeps the cells numeric, so sorting puts 10 after 9; refresh must
    // therefore supply long values.
    m_pGrid->AppendColumn(new wxDataViewColumn("#", new wxDataViewTextRenderer("long"), NumberColumn, 42,
                                               wxALIGN_CENTER, sortable));
    m_pGrid->AppendToggleColumn("Visibility", wxDATAVIEW_CELL_ACTIVATABLE, 76, wxALIGN_CENTER, sortable);
    m_pGrid->AppendColumn(new wxDataViewColumn("Entities", new wxDataViewTextRenderer("long"), EntitiesColumn, 76,
                                               wxALIGN_CENTER, sortable));
    m_pGrid->AppendTextColumn("Description", wxDATAVIEW_CELL_EDITABLE, 128, wxALIGN_LEFT, sortable);
    column->Add(m_pGrid, 1, wxEXPAND);
    m_pWindow->SetSizer(column);

    m_pGrid->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &LayerManagerDialog::OnValueChanged, this);
    m_pGrid->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &LayerManagerDialog::OnSelectionChanged, this);
    // Esc is used up only while the move mode is on. Every other key is skipped on, so that the
    // grid's normal key handling still works.
    m_pGrid->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && m_moving) {
            endMoveToLayer(true);
            popMoveToLayerEditor();
        } else
            event.Skip();
    });
    // Destroy events of child windows also propagate to this handler, hence the test of the
    // window. With the pointers cleared, later calls to refresh or endMoveToLayer leave the
    // widgets alone.
    m_pWindow->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetWindow() == m_pWindow) {
            m_pWindow = nullptr;
            m_pGrid = nullptr;
            m_pPrompt = nullptr;
        }
        event.Skip();
    });
    refresh();
    return m_pWindow;
}

void LayerManagerDialog::refresh()
{
    // The model is rebuilt even without a grid, so it is current for callers that use getModel.
    m_model.rebuild();
    if (!m_pGrid)
        return;
    // Makes the value and selection handlers ignore events raised while the rows are being
    // replaced.
    m_filling = true;
    // Valid because createWindow associates a LayerListStore with this grid.
    auto* store = static_cast<LayerListStore*>(m_pGrid->GetStore());
    m_pGrid->DeleteAllItems();
    store->m_active.clear();
    for (LayerListModel::Row const& row : m_model.rows(m_showEmpty)) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(long(row.index + 1)));
        values.push_back(wxVariant(row.visible));
        values.push_back(wxVariant(long(row.entities)));
        values.push_back(wxVariant(wxString::FromUTF8(row.name)));
        // The layer index travels as item data, because the position in the grid differs from it
        // once empty layers are hidden or the user sorts a column.
        m_pGrid->AppendItem(values, wxUIntPtr(row.index));
        store->m_active.push_back(row.active);
    }
    m_filling = false;
}

int LayerManagerDialog::layerIndexOfRow(int row) const
{
    // Needs a live grid and a valid row; the callers check both, or run from the grid's own
    // events.
    return int(m_pGrid->GetItemData(m_pGrid->RowToItem(row)));
}

void LayerManagerDialog::OnValueChanged(wxDataViewEvent& event)
{
    if (m_filling)
        return;
    const int row = m_pGrid->ItemToRow(event.GetItem());
    if (row < 0)
        return;
    const int index = layerIndexOfRow(row);
    if (event.GetColumn() != VisibilityColumn && event.GetColumn() != DescriptionColumn)
        return;
    // The grid shows the edit already and must not lose its rows inside
    // its own notification: the refresh comes after it.
    m_skipNextRefresh = true;
    if (event.GetColumn() == VisibilityColumn)
        m_model.toggleVisibility(index);
    else
        m_model.setDescription(index, m_pGrid->GetTextValue(row, DescriptionColumn).utf8_string());
    // Also brings in what the model made of the input, such as a description with its blanks
    // trimmed. Being queued on the grid, the call is dropped if the grid is destroyed first.
    m_pGrid->CallAfter([this] { refresh(); });
}

void LayerManagerDialog::OnSelectionChanged(wxDataViewEvent&)
{
    // Outside the move mode a selection only marks the row that the Current Layer button will use.
    if (m_filling || !m_moving)
        return;
    const int row = m_pGrid->GetSelectedRow();
    if (row == wxNOT_FOUND)
        return;
    const int index = layerIndexOfRow(row);
    m_skipNextRefresh = true;
    const int moved = m_model.moveSelectionTo(index);
    // Nothing moved, so the skip flag is taken back; left set, it would swallow the next genuine
    // change. The mode stays on and another row can be chosen.
    if (moved == 0) {
        m_skipNextRefresh = false;
        return;
    }
    m_pGrid->CallAfter([this] { refresh(); });
    showInformation("Layers", LayerListModel::movedMessage(moved, index));
    endMoveToLayer(true);
    popMoveToLayerEditor();
}

void LayerManagerDialog::beginMoveToLayer()
{
    m_moving = true;
    if (m_pPrompt) {
        m_pPrompt->Show();
        m_pWindow->Layout();
    }
    // With no row selected, choosing the row that was selected before raises a selection event
    // again. The event from clearing itself does no harm, as OnSelectionChanged finds no row.
    if (m_pGrid)
        m_pGrid->UnselectAll();
    activatePageOnLeftPanel(m_panelIndex);
}

// Safe to repeat: Esc and a completed move call it with true, and the editor calls it with false
// when it is left.
void LayerManagerDialog::endMoveToLayer(bool unselect)
{
    m_moving = false;
    if (m_pPrompt) {
        m_pPrompt->Hide();
        m_pWindow->Layout();
    }
    if (unselect && m_model.getProject())
        component::unselectAllComponents(m_model.getProject());
}

void LayerManagerDialog::OnCurrentLayer()
{
    if (!m_pGrid)
        return;
    const int row = m_pGrid->GetSelectedRow();
    if (row == wxNOT_FOUND)
        return;
    if (m_model.makeActive(layerIndexOfRow(row)))
        refresh();
}

void LayerManagerDialog::OnAllVisible(bool visible)
{
    // Does not call refresh itself; the grid is refilled when the observer set in setProject
    // fires.
    m_model.setAllVisible(visible);
}

void LayerManagerDialog::OnEmpty()
{
    m_showEmpty = !m_showEmpty;
    refresh();
}

// ---------------------------------------------------------------- access

namespace {

boost::shared_ptr<LayerManagerDialog>& page()
{
    static boost::shared_ptr<LayerManagerDialog> thePage;
    return thePage;
}

}  // namespace

boost::shared_ptr<plugin::LeftPanelPage> layerManagerPage()
{
    // Starts on an empty project, so the model has one before the host's pointer first changes.
    if (!page())
        page() = boost::make_shared<LayerManagerDialog>(boost::make_shared<component::Project>());
    return page();
}

void registerLayerManagerPage(int panelIndex)
{
    // The static cast holds because layerManagerPage only ever returns a LayerManagerDialog.
    auto thePage = boost::static_pointer_cast<LayerManagerDialog>(layerManagerPage());
    thePage->setPanelIndex(panelIndex);
    addPageToLeftPanel(thePage);
}

void beginMoveToLayer(boost::shared_ptr<component::Project> const& project)
{
    auto thePage = boost::static_pointer_cast<LayerManagerDialog>(layerManagerPage());
    if (thePage->getModel().getProject() != project)
        thePage->setProject(project);
    // Pushing the editor reaches the page through OnSetActive. Without an editor manager the page
    // enters the mode directly, with no greyed menus and no status bar prompt.
    if (auto editors = editorManager())
        editors->pushEditor(boost::make_shared<MoveToLayerEditor>(*thePage));
    else
        thePage->beginMoveToLayer();
}

}  // namespace krxcore
