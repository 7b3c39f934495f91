/*
 * Puts an operation's pages into one modeless property sheet and takes it from opening to OK or
 * Cancel. openOperationSheet allows one sheet at a time, tracked by s_openSheet. A page change
 * first asks the old page to deactivate, which can veto it, then activates the new one. OK and
 * Cancel both go through closeWindow, which copies the session out before the window goes, and
 * then finish or cancel that copy. Picks in the view hide the sheet, and their callback shows it
 * again.
 */
#include "Plugins/Operations/Sheets/WxOperationSheet.h"

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/UIState.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationFunctions.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/UnitSystem.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "GL/DisplayToolpathSetter.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Plugins/Operations/CorvaneOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/Sheets/CutControlPageModel.h"
#include "Plugins/Operations/Sheets/OptionsPageModel.h"
#include "Plugins/Operations/Sheets/PickHooks.h"
#include "Plugins/Operations/Sheets/PreDrilledHolesModel.h"
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"
#include "Plugins/Operations/Sheets/ToolPageModel.h"
#include "Plugins/Operations/Sheets/WxOperationPage.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace sheets {

namespace {

// Set as the constructor's last step and cleared as soon as closing starts, because the window
// object lives on until wx deletes it.
OperationPropertySheet* s_openSheet = nullptr;

bool metricUnits()
{
    return operations::metricUnitsOfOptions();
}

boost::shared_ptr<graphics::Drawer> viewDrawer()
{
    CCorvaneUniversalClientView* view = editor::Editor::getView();
    return view ? view->getDrawer() : boost::shared_ptr<graphics::Drawer>();
}

// Uses no state of the sheet, so OnOK and OnCancel can call it after the window is closed.
void redrawView()
{
    if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance())
        if (boost::shared_ptr<editor::Editor> active = manager->getActiveEditor())
            active->redraw();
}

// Sits on top of the view's editors while the sheet is open and keeps the
// program's other commands greyed.
class SheetEditor : public editor::Editor {
public:
    void OnSetActive(bool) override { client::setProgramCommandsEnabled(false); }
    void OnKillActive(bool) override { client::setProgramCommandsEnabled(true); }
};

// The tool outline for the diameter and corner radius.
class ToolPicture : public wxPanel {
public:
    // The shape is read from the page's model at every paint, so a Refresh is enough to bring the
    // picture up to date.
    ToolPicture(wxWindow* parent, ToolPageModel& model) : wxPanel(parent, wxID_ANY), m_model(model)
    {
        SetMinSize(wxSize(140, 192));
        SetName("toolPicture");
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
    }
    // Only a picture: the sheet's focus goes to the first field, and the
    // page does not scroll to show the picture.
    bool AcceptsFocus() const override { return false; }

private:
    void paint()
    {
        wxPaintDC dc(this);
        wxSize const size = GetClientSize();
        // In a client area of 140 by 192 the body is 84 wide from x 28 and runs from y 19 to y
        // 172. A corner radius tool then gets r = 16, a ball end r = 42, half the width, so its
        // two arcs meet in the middle.
        int const w = size.x * 6 / 10, x0 = (size.x - w) / 2;
        int const top = size.y / 10, bottom = size.y * 9 / 10;
        dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
        dc.SetBrush(wxBrush(wxColour(170, 185, 200)));
        // Shank and flutes as one body; the end shows the tool's shape.
        int r = 0;
        switch (m_model.toolShape()) {
        case ToolShape::SquareEnd:
            r = 0;
            break;
        case ToolShape::CornerRadius:
            r = w / 5;
            break;
        case ToolShape::BallEnd:
            r = w / 2;
            break;
        }
        // The rectangle stops r above the bottom, and two quarter arcs with a line between them
        // close the end; with r = 0 the rectangle is the whole body.
        dc.DrawRectangle(x0, top, w, bottom - top - r);
        if (r > 0) {
            dc.DrawEllipticArc(x0, bottom - 2 * r, 2 * r, 2 * r, 180, 270);
            dc.DrawEllipticArc(x0 + w - 2 * r, bottom - 2 * r, 2 * r, 2 * r, 270, 360);
            dc.DrawLine(x0 + r, bottom, x0 + w - r, bottom);
        }
        dc.SetPen(wxPen(wxColour(90, 90, 90), 1, wxPENSTYLE_DOT));
        for (int k = 1; k < 4; ++k)
            dc.DrawLine(x0 + k * w / 4, top + (bottom - top) / 3, x0 + k * w / 4, bottom - r);
    }

    ToolPageModel& m_model;
};

class WxToolPage : public WxOperationPage {
public:
    // The base constructor has filled m_model by the time m_tool binds to it, and the cast holds
    // because the parameter admits only a ToolPageModel. The picture is made before build, which
    // places it below the right column.
    WxToolPage(wxWindow* parent, std::unique_ptr<ToolPageModel> model)
        : WxOperationPage(parent, std::move(model)), m_tool(static_cast<ToolPageModel&>(*m_model))
    {
        auto* right = new wxBoxSizer(wxVERTICAL);
        m_picture = new ToolPicture(this, m_tool);
        right->Add(m_picture, 0, wxALIGN_CENTER_HORIZONTAL);
        build(nullptr, right);
    }

    void refresh() override
    {
        WxOperationPage::refresh();
        m_picture->Refresh();
    }

protected:
    void onButton(int id) override
    {
        if (id == ToolPageModel::ChipControl) {
            // The dialog works on the operation's own parameters, so the values in the controls
            // are taken over first. Otherwise it would start from older values, and the refresh
            // after it would overwrite what had been typed.
            m_tool.take(collect());
            boost::shared_ptr<CorvaneOperation> op = m_tool.getOperation();
            if (op && CorvaneResources::displayChipControlDialog(ToolPageModel::chipControlDialogId,
                                                                 op->getParamsForWrite(), metricUnits()) == 1)
                refresh();
        } else if (id == ToolPageModel::HolderBrowse) {
            PageState const shown = collect();
            // Taken before the dialog opens, because the refresh below runs even after a cancelled
            // dialog and would otherwise drop pending edits.
            m_tool.take(shown);
            wxString current;
            if (wxWindow* path = control(ToolPageModel::HolderPath))
                current = static_cast<wxTextCtrl*>(path)->GetValue();
            wxFileDialog dialog(nullptr, "Holder", wxEmptyString, current,
                                "DXF-format Files (*.dxf)|*.dxf|All Files (*.*)|*.*", wxFD_OPEN);
            if (dialog.ShowModal() == wxID_OK)
                m_tool.setHolderPath(collect(), dialog.GetPath().utf8_string());
            refresh();
        }
    }

private:
    ToolPageModel& m_tool;
    ToolPicture* m_picture;
};

class WxCutControlPage : public WxOperationPage {
public:
    WxCutControlPage(wxWindow* parent, std::unique_ptr<CutControlPageModel> model)
        : WxOperationPage(parent, std::move(model)),
          m_cut(static_cast<CutControlPageModel&>(*m_model)),
          m_toolpaths(std::make_unique<graphics::DisplayToolpathSetter>(viewDrawer(), true))
    {
        build();
    }
    ~WxCutControlPage() override { m_toolpaths.reset(); }

    // Only starts the pick; the result arrives in done once the user has clicked or pressed Esc in
    // the view. The sheet is hidden meanwhile to leave the view free.
    void pickPreviousOperation()
    {
        wxWindow* sheet = wxGetTopLevelParent(this);
        PreviousOperationPick pick;
        pick.prompt = previousOperationPrompt;
        pick.displayToolpaths = m_cut.kind() == SheetKind::TwoAxis;
        CutControlPageModel* model = &m_cut;
        pick.accepts = [model](component::ComponentId id) { return model->acceptsPreviousOperation(id); };
        // The pick can outlast the page. The weak reference turns null when the page is destroyed,
        // and the callback then leaves the sheet pointer alone as well, since the page went with
        // its sheet.
        wxWeakRef<WxCutControlPage> self(this);
        pick.done = [self, sheet](std::vector<component::ComponentId> const& selected) {
            if (!self)
                return;
            self->m_cut.applyPreviousOperationPick(selected);
            self->refresh();
            if (sheet)
                sheet->Show();
        };
        if (sheet)
            sheet->Hide();
        // If no picker takes the request, done will not run, so the sheet has to be shown again
        // here.
        if (!startPreviousOperationPick(pick) && sheet)
            sheet->Show();
    }

protected:
    void onButton(int id) override
    {
        if (id == CutControlPageModel::SelectPrevious)
            pickPreviousOperation();
        else
            WxOperationPage::onButton(id);
    }

private:
    CutControlPageModel& m_cut;
    std::unique_ptr<graphics::DisplayToolpathSetter> m_toolpaths;
};

class WxHolesPage : public WxOperationPage {
public:
    // The list and its buttons are not built from model fields: they are made here, named in the
    // same field pattern, and passed to build as the extra below the left column.
    WxHolesPage(wxWindow* parent, std::unique_ptr<PreDrilledHolesModel> model)
        : WxOperationPage(parent, std::move(model)), m_holes(static_cast<PreDrilledHolesModel&>(*m_model))
    {
        auto* listRow = new wxBoxSizer(wxHORIZONTAL);
        m_list = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(440, 220),
                                        wxDV_MULTIPLE | wxDV_ROW_LINES);
        m_list->SetName("holeList");
        // fillList has to push its values in this column order, and onValueChanged tests the same
        // numbers: 0 through, 1 X, 2 Y. The Z columns are inert, so the user cannot edit them.
        m_list->AppendToggleColumn("Through", wxDATAVIEW_CELL_ACTIVATABLE, 70, wxALIGN_CENTER);
        m_list->AppendTextColumn("X", wxDATAVIEW_CELL_EDITABLE, 90, wxALIGN_CENTER);
        m_list->AppendTextColumn("Y", wxDATAVIEW_CELL_EDITABLE, 90, wxALIGN_CENTER);
        m_list->AppendTextColumn("Z Top", wxDATAVIEW_CELL_INERT, 110, wxALIGN_CENTER);
        m_list->AppendTextColumn("Z Bottom", wxDATAVIEW_CELL_INERT, 90, wxALIGN_CENTER);
        listRow->Add(m_list, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        for (int id : {PreDrilledHolesModel::PickPoint, PreDrilledHolesModel::DeletePoints,
                       PreDrilledHolesModel::ExportPoints}) {
            char const* text = id == PreDrilledHolesModel::PickPoint      ? "Pick"
                               : id == PreDrilledHolesModel::DeletePoints ? "Delete"
                                                                          : "Export...";
            auto* button = new wxButton(this, wxID_ANY, text);
            button->SetName(wxString::Format("field%d", id));
            button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { onButton(id); });
            m_buttons[id] = button;
            buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
        }
        m_buttons[PreDrilledHolesModel::PickPoint]->SetToolTip("Select pre-drilled point");
        m_buttons[PreDrilledHolesModel::DeletePoints]->SetToolTip("Delete pre-drilled point");
        m_buttons[PreDrilledHolesModel::ExportPoints]->SetToolTip("Export pre-drilled points");
        listRow->Add(buttons, 0, wxLEFT, 6);
        build(listRow);

        m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { updateEnables(); });
        m_list->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, [this](wxDataViewEvent& event) { onValueChanged(event); });
        m_list->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.ControlDown() && (event.GetKeyCode() == 'C' || event.GetKeyCode() == WXK_INSERT))
                copyRows();
            else
                event.Skip();
        });
    }

    void refresh() override
    {
        WxOperationPage::refresh();
        // Refilling drops the selection, so the buttons are set afterwards, from the new state of
        // the list.
        fillList();
        updateEnables();
    }

    // The record indices of the selected rows, in row order.
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < int(m_list->GetItemCount()); ++row)
            if (m_list->IsRowSelected(row))
                rows.push_back(int(m_list->GetItemData(m_list->RowToItem(row))));
        return rows;
    }
    wxDataViewListCtrl* list() const { return m_list; }

protected:
    void onButton(int id) override
    {
        switch (id) {
        case PreDrilledHolesModel::DeletePoints: {
            std::vector<int> const rows = selectedRows();
            m_holes.deleteHoles(std::set<int>(rows.begin(), rows.end()));
            refresh();
            break;
        }
        case PreDrilledHolesModel::PickPoint:
            pickPoint();
            break;
        case PreDrilledHolesModel::ExportPoints:
            exportPoints();
            break;
        default:
            WxOperationPage::onButton(id);
        }
    }

private:
    void fillList()
    {
        // Changes made while refilling must not be taken for the user's edits: onValueChanged
        // ignores events while m_filling is set.
        m_filling = true;
        m_list->DeleteAllItems();
        for (HoleRow const& row : m_holes.rows()) {
            wxVector<wxVariant> values;
            values.push_back(wxVariant(row.through));
            for (std::string const* text : {&row.x, &row.y, &row.zTop, &row.zBottom})
                values.push_back(wxVariant(wxString::FromUTF8(*text)));
            // The record index travels with the item, so a later edit or deletion finds its hole
            // whatever row it stands in.
            m_list->AppendItem(values, wxUIntPtr(row.index));
        }
        m_filling = false;
    }

    void updateEnables()
    {
        // The model fills this empty state with enabled flags, working from the counts of selected
        // and existing rows; the list and its buttons then read theirs back.
        PageState state;
        m_holes.updateEnables(state, int(selectedRows().size()), int(m_list->GetItemCount()));
        m_list->Enable(state[PreDrilledHolesModel::HoleList].enabled);
        for (auto& button : m_buttons)
            button.second->Enable(state[button.first].enabled);
    }

    void onValueChanged(wxDataViewEvent& event)
    {
        if (m_filling)
            return;
        int const row = m_list->ItemToRow(event.GetItem());
        if (row < 0)
            return;
        int const index = int(m_list->GetItemData(event.GetItem()));
        int const column = event.GetColumn();
        if (column == 0) {
            m_holes.setThrough(index, m_list->GetToggleValue(unsigned(row), 0));
            // Put off until the event is over, because refresh deletes all items, including the
            // one whose event is being handled.
            CallAfter([this] { refresh(); });
        } else if (column == 1 || column == 2) {
            // The cell keeps what was typed until the list is filled again.
            m_holes.editCell(index, column, m_list->GetTextValue(unsigned(row), unsigned(column)).utf8_string());
        }
    }

    // Follows the course of pickPreviousOperation: hide the sheet, pick, and show it from the
    // callback, or at once if no picker started.
    void pickPoint()
    {
        wxWindow* sheet = wxGetTopLevelParent(this);
        PointPick pick;
        pick.prompt = preDrillPointPrompt;
        wxWeakRef<WxHolesPage> self(this);
        pick.done = [self, sheet](bool picked, geom::PointNd<3> const& world) {
            if (!self)
                return;
            // Esc adds nothing: only a real pick makes a hole.
            if (picked)
                self->m_holes.addPickedHole(world);
            self->refresh();
            if (sheet)
                sheet->Show();
        };
        if (sheet)
            sheet->Hide();
        if (!startPointPick(pick) && sheet)
            sheet->Show();
    }

    void exportPoints()
    {
        std::string projectPath;
        if (auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp))
            projectPath = app->getDocument().getPathName();
        // The proposal comes from the project's path and only seeds the dialog's folder and file
        // name; the export goes to whatever the user settles on.
        std::string const proposed = preDrillExportPath(projectPath);
        std::filesystem::path const path(proposed);
        wxFileDialog dialog(this, "Export pre-drilled points", wxString::FromUTF8(path.parent_path().string()),
                            wxString::FromUTF8(path.filename().string()),
                            "Data Files (*.txt)|*.txt|All Files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return;
        if (!m_holes.writeExport(dialog.GetPath().utf8_string()))
            operations::showResourceMessage(operations::MessageKind::Error,
                                            "Cannot write \"" + dialog.GetPath().utf8_string() + "\".");
    }

    // Passes row positions, unlike selectedRows, which gives record indices. The clipboard keeps
    // its content when there is no text or it cannot be opened.
    void copyRows()
    {
        std::vector<int> rows;
        for (int row = 0; row < int(m_list->GetItemCount()); ++row)
            if (m_list->IsRowSelected(row))
                rows.push_back(row);
        std::string const text = m_holes.clipboardText(rows);
        if (text.empty())
            return;
        if (wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
            wxTheClipboard->Close();
        }
    }

    PreDrilledHolesModel& m_holes;
    wxDataViewListCtrl* m_list;
    std::map<int, wxButton*> m_buttons;
    bool m_filling = false;
};

}  // namespace

// Shrinks the sheet to the display's client area if needed, then moves it inside. The order
// matters: std::clamp needs a lower bound no greater than the upper one, which fails for a sheet
// larger than the area.
void OperationPropertySheet::fitOnScreen()
{
    wxRect const area = wxDisplay(this).GetClientArea();
    wxSize const size = GetSize();
    wxSize const fits(std::min(size.x, area.width), std::min(size.y, area.height));
    if (fits != size) {
        // The pages scroll in what is left; OK and Cancel stay in view.
        SetMinSize(fits);
        SetSize(fits);
        Layout();
        Centre();
    }
    wxRect shown = GetScreenRect();
    // GetRight is the last pixel inside, hence the + 1. With an area from 0 of width 1920 and a
    // sheet 800 wide, x is kept between 0 and 1919 + 1 - 800 = 1120.
    shown.x = std::clamp(shown.x, area.x, area.GetRight() + 1 - shown.width);
    shown.y = std::clamp(shown.y, area.y, area.GetBottom() + 1 - shown.height);
    Move(shown.GetPosition());
}

// The session is made first because the caption and the pages depend on its kind, project and id.
// A new operation's frame has a caption but no close box.
OperationPropertySheet::OperationPropertySheet(wxWindow* parent, boost::shared_ptr<CorvaneOperation> const& operation,
                                               bool isNew)
    : m_session(operation, isNew)
{
    SheetKind const kind = m_session.kind();
    Create(parent, wxID_ANY, wxString::FromUTF8(sheetCaption(kind)), wxDefaultPosition, wxDefaultSize,
           isNew ? (wxCAPTION | wxCLIP_CHILDREN) : wxDEFAULT_DIALOG_STYLE);
    wxBookCtrlBase* book = GetBookCtrl();
    boost::shared_ptr<component::Project> const& project = m_session.getProject();
    component::ComponentId const id = m_session.getId();

    int rotaryMode = 0;
    operation->getParams().getParam("5X Rotary Mode", &rotaryMode);
    // The order matters: startPreviousOperationPick relies on the cut control page being at index
    // 1. A FiveAxis sheet has three pages, the others four. The book is the pages' parent and
    // deletes them, so m_pages holds plain pointers.
    m_pages.push_back(new WxToolPage(book, std::make_unique<ToolPageModel>(project, id)));
    m_pages.push_back(
        new WxCutControlPage(book, std::make_unique<CutControlPageModel>(project, id, kind, rotaryMode != 0)));
    if (kind != SheetKind::FiveAxis)
        m_pages.push_back(new WxHolesPage(book, std::make_unique<PreDrilledHolesModel>(project, id)));
    m_pages.push_back(new WxOperationPage(book, std::make_unique<OptionsPageModel>(project, id, metricUnits())));
    // The other page classes call build in their constructors; this plain page needs it from here.
    m_pages.back()->build();
    for (WxOperationPage* page : m_pages)
        book->AddPage(page, wxString::FromUTF8(page->model().title()));
    // A rotary operation's top of material is measured from the geometry.
    if (kind == SheetKind::FiveAxis)
        updateRotaryTopMaterialZ(operation, metricUnits());
    // Called by hand because the page-changed handler is bound only further down, and after the
    // rotary update so that no page is refreshed before it.
    m_pages.front()->activate();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "&OK", wxDefaultPosition, wxSize(80, 30));
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxSize(80, 30));
    buttons->Add(ok, 0, wxRIGHT, 12);
    buttons->Add(cancel, 0, wxRIGHT, 9);
    GetInnerSizer()->Add(buttons, 0, wxEXPAND | wxTOP | wxBOTTOM, 8);
    LayoutDialog();
    fitOnScreen();

    // A veto keeps the old page up; if a field was refused, its deactivate has already told the
    // user why. An old selection of -1 means there is no page to leave, and the change goes
    // through.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        int const old = event.GetOldSelection();
        if (old >= 0 && old < int(m_pages.size()) && !m_pages[old]->deactivate())
            event.Veto();
        else
            event.Skip();
    });
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        int const now = event.GetSelection();
        if (now >= 0 && now < int(m_pages.size()))
            m_pages[now]->activate();
        event.Skip();
    });
    // These events are not skipped, so wxDialog's own handling of OK, Cancel and close does not
    // run; OnOK and OnCancel decide when the window goes.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });

    // A hidden operation is drawn while it is edited.
    m_wasHidden = component::operationIsHidden(operation);
    if (m_wasHidden) {
        if (boost::shared_ptr<graphics::Drawer> drawer = viewDrawer())
            if (boost::shared_ptr<graphics::GNode> node = operation->getModelGNode())
                drawer->addVisibleIdSet(node->m_id);
        redrawView();
    }
    if (boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance()) {
        m_editor = boost::make_shared<SheetEditor>();
        manager->pushEditor(m_editor);
    }
    s_openSheet = this;
}

// Also covers a sheet destroyed without OK or Cancel, for example with its parent; after
// closeWindow both steps find nothing left to do.
OperationPropertySheet::~OperationPropertySheet()
{
    closeEditor();
    if (s_openSheet == this)
        s_openSheet = nullptr;
}

// May be called more than once: each part clears its own flag or pointer, so a repeat does
// nothing.
void OperationPropertySheet::closeEditor()
{
    if (m_wasHidden) {
        m_wasHidden = false;
        if (boost::shared_ptr<graphics::Drawer> drawer = viewDrawer())
            drawer->removeVisibleIdSet(m_session.getId());
        redrawView();
    }
    if (!m_editor)
        return;
    boost::shared_ptr<editor::EditorManager> manager = editor::EditorManager::getInstance();
    // Popped only when it is the active editor; with another one on top, popEditor would take away
    // the wrong one.
    if (manager && manager->getActiveEditor() == m_editor)
        manager->popEditor();
    m_editor.reset();
}

// Returns the session by value, because Destroy hands the window over for deletion while the
// caller still has to finish or cancel. m_closing is set first, so an OK or Cancel arriving in
// between is ignored.
SheetSession OperationPropertySheet::closeWindow()
{
    m_closing = true;
    SheetSession session = m_session;
    closeEditor();
    if (s_openSheet == this)
        s_openSheet = nullptr;
    Hide();
    Destroy();
    return session;
}

WxOperationPage* OperationPropertySheet::getActivePage() const
{
    int const selection = GetBookCtrl()->GetSelection();
    return selection >= 0 && selection < int(m_pages.size()) ? m_pages[selection] : nullptr;
}

// Two gates stand before the closing: the page in front has to deactivate, and the session's check
// has to return no message. The other pages passed their own deactivate when they were left. False
// leaves the sheet open; a repeated OK during closing answers true and does nothing.
bool OperationPropertySheet::OnOK()
{
    if (m_closing)
        return true;
    // A value the page refused stays shown: OK takes no other one in its
    // place. The page has said why.
    if (WxOperationPage* page = getActivePage())
        if (!page->deactivate()) {
            m_lastCheckMessage = page->getLastRefusal();
            return false;
        }
    m_lastCheckMessage = m_session.check();
    if (!m_lastCheckMessage.empty()) {
        operations::showResourceMessage(operations::MessageKind::Warning, m_lastCheckMessage);
        return false;
    }
    // The window is gone; only the session's own values are used.
    closeWindow().finishOk();
    redrawView();
    return true;
}

// No page is asked to deactivate, so a refused field cannot hold up a cancel.
void OperationPropertySheet::OnCancel()
{
    if (m_closing)
        return;
    closeWindow().cancel();
    redrawView();
}

// The pick belongs to the cut control page, so that page is brought up first. Its answer comes
// later through the callback, by which time the tool page has been selected again.
void OperationPropertySheet::startPreviousOperationPick()
{
    if (m_pages.size() < 2)
        return;
    GetBookCtrl()->SetSelection(1);
    if (auto* cut = dynamic_cast<WxCutControlPage*>(m_pages[1]))
        cut->pickPreviousOperation();
    GetBookCtrl()->SetSelection(0);
}

// True means a sheet was opened, not that it was accepted: the sheet is modeless, so this returns
// while the user still works in it. False covers a component that is no CorvaneOperation, a
// program without a GUI and a sheet already open.
bool openOperationSheet(boost::shared_ptr<component::Component> const& component, bool isNew, bool pickPrevious)
{
    auto operation = boost::dynamic_pointer_cast<CorvaneOperation>(component);
    if (!operation || !wxTheApp || !wxTheApp->IsGUI())
        return false;
    // One sheet at a time: the transaction of the open one is still open.
    if (s_openSheet)
        return false;
    wxWindow* parent = wxGetActiveWindow();
    if (!parent)
        parent = wxTheApp->GetTopWindow();
    // Not deleted here: closeWindow calls Destroy, and wx frees the window afterwards.
    auto* sheet = new OperationPropertySheet(parent, operation, isNew);
    sheet->Show();
    sheet->SetFocus();
    if (pickPrevious)
        sheet->startPreviousOperationPick();
    return true;
}

OperationPropertySheet* getOpenOperationSheet()
{
    return s_openSheet;
}

}  // namespace sheets
