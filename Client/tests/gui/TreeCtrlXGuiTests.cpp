// The multiple-selection tree on a real display (CI runs these under
// xvfb-run), driven by made mouse and key events. Skipped without a display.
#include "Client/TreeCtrlX.h"
#include "Client/tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using mfcutil::CTreeCtrlX;

// Feeds made events straight into the tree and compares the selected labels or the recorded moves.
// SetUp lays out and expands a small tree first, because the mouse helpers aim at item rectangles,
// which hidden items do not have. A finished drop arrives in OnItemMoved, which this subclass
// overrides to store the dragged and target items without calling the base version.
class RecordingTree : public CTreeCtrlX {
public:
    using CTreeCtrlX::CTreeCtrlX;
    std::vector<std::pair<wxTreeItemId, wxTreeItemId>> moves;

protected:
    void OnItemMoved(wxTreeItemId dragged, wxTreeItemId target) override { moves.emplace_back(dragged, target); }
};

class TreeCtrlXGuiTest : public ControlGuiTest {
protected:
    void SetUp() override
    {
        ControlGuiTest::SetUp();
        if (!m_started)
            return;
        m_pTree = new RecordingTree(m_pFrame, wxID_ANY, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
        wxTreeItemId root = m_pTree->AddRoot("root");
        // a, b (with b1, b2), c, d, e
        for (char const* name : {"a", "b", "c", "d", "e"})
            m_items.push_back(m_pTree->AppendItem(root, name));
        // m_items holds the top-level items in order, so m_items[1] is b; its children are kept
        // apart.
        m_b1 = m_pTree->AppendItem(m_items[1], "b1");
        m_b2 = m_pTree->AppendItem(m_items[1], "b2");
        m_pFrame->Show();
        m_pTree->Expand(m_items[1]);
        settle();
    }
    void settle()
    {
        m_pFrame->Layout();
        m_pTree->Update();
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
    wxPoint centre(wxTreeItemId item)
    {
        wxRect rect;
        // The last argument asks for the label's rectangle alone, so the point lands on the text
        // and not on the expand button.
        EXPECT_TRUE(m_pTree->GetBoundingRect(item, rect, true));
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    }
    void mouse(wxEventType type, wxTreeItemId item, bool ctrl = false, bool shift = false, bool leftDown = false)
    {
        wxMouseEvent e(type);
        e.SetPosition(centre(item));
        e.SetControlDown(ctrl);
        e.SetShiftDown(shift);
        // A press implies that the button is held; a drag's motion event has to say so through
        // leftDown.
        e.m_leftDown = leftDown || type == wxEVT_LEFT_DOWN;
        e.SetEventObject(m_pTree);
        m_pTree->ProcessWindowEvent(e);
    }
    void click(wxTreeItemId item, bool ctrl = false, bool shift = false)
    {
        mouse(wxEVT_LEFT_DOWN, item, ctrl, shift);
        mouse(wxEVT_LEFT_UP, item, ctrl, shift);
    }
    void key(int code, bool shift)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetShiftDown(shift);
        e.SetEventObject(m_pTree);
        m_pTree->ProcessWindowEvent(e);
    }
    std::string selection()
    {
        std::string s;
        // Labels come in tree order with a space after each, so a and c give "a c " and no
        // selection gives an empty string.
        for (wxTreeItemId i = m_pTree->GetFirstSelectedItem(); i.IsOk(); i = m_pTree->GetNextSelectedItem(i))
            s += m_pTree->GetItemText(i).ToStdString() + " ";
        return s;
    }

    RecordingTree* m_pTree = nullptr;
    std::vector<wxTreeItemId> m_items;
    wxTreeItemId m_b1, m_b2;
};

TEST_F(TreeCtrlXGuiTest, CtrlTogglesAndShiftSelectsTheVisibleRange)
{
    click(m_items[0]);
    EXPECT_EQ("a ", selection());
    click(m_items[2], true);
    click(m_items[3], true);
    EXPECT_EQ("a c d ", selection());
    click(m_items[2], true);
    EXPECT_EQ("a d ", selection());
    click(m_items[2], true);
    EXPECT_EQ("a c d ", selection());

    // Shift after a plain click: the range in visible order, nothing else.
    click(m_b1);
    click(m_items[3], false, true);
    EXPECT_EQ("b1 b2 c d ", selection());
    // The anchor stays at b1 after the first shift click, so the new range runs upwards from b1
    // and drops b2, c and d.
    click(m_items[0], false, true);
    EXPECT_EQ("a b b1 ", selection());
    EXPECT_EQ(m_pTree->GetPrevSelectedItem(m_b1), m_items[1]);

    // Collapsed branches hide their selected items from the walk.
    m_pTree->Collapse(m_items[1]);
    EXPECT_EQ("a b ", selection());
    // Clearing while b is collapsed must also cover the items hidden under it, or they could show
    // up selected after Expand.
    m_pTree->ClearSelection();
    m_pTree->Expand(m_items[1]);
    EXPECT_EQ("", selection());
}

TEST_F(TreeCtrlXGuiTest, ShiftArrowsGrowAndShrinkTheRange)
{
    click(m_items[2]);
    // From c, three steps up pass b2 and b1 and end at b; one step down then takes b off the far
    // end.
    for (int i = 0; i < 3; ++i)
        key(WXK_UP, true);
    EXPECT_EQ("b b1 b2 c ", selection());
    key(WXK_DOWN, true);
    EXPECT_EQ("b1 b2 c ", selection());
    // Any other key ends the range.
    key('A', false);
    EXPECT_EQ("", selection());
    EXPECT_FALSE(m_pTree->getAnchorItem().IsOk());
}

TEST_F(TreeCtrlXGuiTest, DropsMoveItemsButNeverIntoThemselves)
{
    auto drag = [&](wxTreeItemId from, wxTreeItemId to) {
        mouse(wxEVT_LEFT_DOWN, from);
        // A single motion with the button held is enough to start the drag.
        mouse(wxEVT_MOTION, to, false, false, true);
        EXPECT_TRUE(m_pTree->isDragging());
        mouse(wxEVT_LEFT_UP, to);
        EXPECT_FALSE(m_pTree->isDragging());
    };
    drag(m_items[0], m_items[3]);
    ASSERT_EQ(1u, m_pTree->moves.size());
    EXPECT_EQ(m_items[0], m_pTree->moves[0].first);
    EXPECT_EQ(m_items[3], m_pTree->moves[0].second);
    // b2 lies inside b: the drag starts, but the release records nothing and the count stays at 1.
    drag(m_items[1], m_b2);
    EXPECT_EQ(1u, m_pTree->moves.size());
}

}  // namespace
