/*
 * Runs the document's edit commands against a fixture project and a clipboard whose failures can
 * be switched on by flags. Most tests begin by adding curves, which leaves them selected, then
 * copy them. The clipboard carries component ids, so a paste depends on the project still holding
 * those components. Results are read back through the selection, the component count, the undo and
 * redo texts and the message sink. The project, clipboard and sink are shared within a test, so
 * messages have to be cleared between cases that count them.
 */
#include "Client/tests/DocumentTestSupport.h"

#include "Component/CurveComponent.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"

#include <boost/make_shared.hpp>

using namespace doctest;
using component::ComponentId;

namespace {

class EditCommandTest : public DocumentFixture {
protected:
    // Three curves, committed as one step and selected.
    std::vector<ComponentId> addCurves(int count = 3)
    {
        std::vector<ComponentId> ids;
        // One transaction spans the whole loop, so a single undo entry covers all the curves,
        // however many are asked for.
        project()->beginTransaction("Add Curves");
        for (int i = 0; i < count; ++i) {
            auto curve = boost::make_shared<component::CurveComponent>();
            ids.push_back(project()->addComponent(curve));
            curve->buildModelGNode();
        }
        project()->endTransaction(true);
        // Replaces any earlier selection, so a test can call OnEditCopy straight after this
        // helper.
        component::unselectAllAndSelectComponents(project(), ids);
        return ids;
    }

    std::vector<ComponentId> selected() const
    {
        std::vector<ComponentId> ids;
        component::getSelectedComponents(project(), &ids);
        return ids;
    }

    // Opens and closes the clipboard itself, so call it only while the clipboard is closed. The
    // document's next command then finds it closed again.
    std::vector<std::uint8_t> clipboardBlock()
    {
        std::vector<std::uint8_t> block;
        m_clipboard.open();
        m_clipboard.getComponentBlock(&block);
        m_clipboard.close();
        return block;
    }
};

}  // namespace

TEST(ComponentClipboardTest, BlockIsZeroCountAndIdsLittleEndian)
{
    // Two four-byte fields and then four bytes per id: 0x01020304 is stored as 4, 3, 2, 1 and -1
    // as four 0xff bytes, 8 + 3 * 4 = 20 bytes in all.
    std::vector<std::uint8_t> block = client::buildComponentIdBlock({5, 0x01020304, -1});
    EXPECT_EQ(block, (std::vector<std::uint8_t>{0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 3, 2, 1, 0xff, 0xff, 0xff,
                                               0xff}));
    EXPECT_EQ(client::parseComponentIdBlock(block), (std::vector<ComponentId>{5, 0x01020304, -1}));

    struct Case {
        std::vector<std::uint8_t> block;
        std::vector<ComponentId> ids;
    };
    // Malformed blocks give an empty or shortened list, not an error. With count 9 in a 14-byte
    // block, 6 bytes follow the header: one whole id, 7, and two left-over bytes that are dropped.
    // In the last case the count is 1, so the 8 behind it is ignored.
    std::vector<Case> cases{
        {{}, {}},
        {{0, 0, 0}, {}},
        {{1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}, {}},           // first field not 0
        {{0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}, {}},           // count 0
        {{0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 7, 0, 0, 0}, {}},  // negative count
        {{0, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 8, 0}, {7}},    // count beyond the block
        {{0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}, {7}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(client::parseComponentIdBlock(c.block), c.ids);
}

TEST_F(EditCommandTest, CopyPutsTheTwentyByteBlockOfTheSelection)
{
    // Has to come before addCurves, which leaves its curves selected.
    EXPECT_FALSE(m_doc.OnUpdateEditCopy().enabled) << "nothing selected";
    std::vector<ComponentId> ids = addCurves();
    EXPECT_TRUE(m_doc.OnUpdateEditCopy().enabled);
    EXPECT_FALSE(m_doc.OnUpdateEditPaste().enabled);
    m_doc.OnEditCopy();
    EXPECT_FALSE(m_clipboard.isOpen()) << "closed again";
    // The expected block is built by hand, not with buildComponentIdBlock, so that an error in
    // that function cannot hide itself here.
    std::vector<std::uint8_t> expected{0, 0, 0, 0, 3, 0, 0, 0};
    for (ComponentId id : ids)
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    EXPECT_EQ(clipboardBlock(), expected);
    EXPECT_EQ(expected.size(), 20u);
    EXPECT_TRUE(m_doc.OnUpdateEditPaste().enabled);

    // The root geometry group anywhere in the selection disables Copy.
    ComponentId root = component::getProjectComponent(project())->getRootGeomGroupId();
    // The curves stay selected and the root group joins them, so this checks a mixed selection.
    project()->getComponent(root)->buildModelGNode();
    component::selectComponent(project(), root);
    EXPECT_FALSE(m_doc.OnUpdateEditCopy().enabled);
    EXPECT_TRUE(m_sink.m_messages.empty());
}

TEST_F(EditCommandTest, PasteDeleteUndoAndRedoAreOneStepEach)
{
    // With nothing to undo the text is the bare word; later the name of the step is appended to
    // it.
    EXPECT_EQ(m_doc.OnUpdateEditUndo().text, "Undo");
    EXPECT_FALSE(m_doc.OnUpdateEditUndo().enabled);
    EXPECT_EQ(m_doc.OnUpdateEditRedo().text, "Redo");
    std::vector<ComponentId> ids = addCurves();
    // Counted after the curves are added. The project holds components of its own as well, so the
    // checks below use differences from this number.
    int before = project()->getNumComponents();
    m_doc.OnEditCopy();

    m_doc.OnEditPaste();
    // A paste selects its copies, which is how the test learns their ids.
    std::vector<ComponentId> first = selected();
    // Stops the test here on a wrong size, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(first.size(), 3u);
    for (ComponentId id : first) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "copies under new ids";
        EXPECT_TRUE(boost::dynamic_pointer_cast<component::CurveComponent>(project()->getComponent(id)));
    }
    EXPECT_EQ(project()->getNumComponents(), before + 3);
    EXPECT_EQ(undoName(), "Paste Objects");
    EXPECT_EQ(m_doc.OnUpdateEditUndo().text, "Undo Paste Objects");
    EXPECT_TRUE(m_doc.OnUpdateEditUndo().enabled);

    // No second copy is needed: the clipboard still names the original curves, although the
    // selection has moved to the first copies.
    m_doc.OnEditPaste();
    std::vector<ComponentId> second = selected();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_GT(second.front(), first.back());
    EXPECT_EQ(project()->getNumComponents(), before + 6);

    // One undo takes the last paste away; redo brings it back.
    m_doc.OnEditUndo();
    EXPECT_EQ(project()->getNumComponents(), before + 3);
    // An id whose component was undone looks up as a null pointer.
    EXPECT_FALSE(project()->getComponent(second.front()));
    EXPECT_EQ(m_doc.OnUpdateEditRedo().text, "Redo Paste Objects");
    m_doc.OnEditRedo();
    EXPECT_EQ(project()->getNumComponents(), before + 6);

    // Delete the selection as one step.
    component::unselectAllAndSelectComponents(project(), first);
    m_doc.OnDelete();
    // Three of the six copies go; the original curves and the second paste remain.
    EXPECT_EQ(project()->getNumComponents(), before + 3);
    EXPECT_EQ(undoName(), "Delete");
    m_doc.OnEditUndo();
    EXPECT_EQ(project()->getNumComponents(), before + 6);
    // Undo brings the component back under its old id, so ids kept by a caller are valid again.
    EXPECT_TRUE(project()->getComponent(first[1]));

    // Delete with nothing selected leaves no undo entry.
    component::unselectAllComponents(project());
    std::size_t undoSize = project()->getUndoStack().size();
    m_doc.OnDelete();
    EXPECT_EQ(project()->getUndoStack().size(), undoSize);
    EXPECT_EQ(project()->getNumComponents(), before + 6);
    EXPECT_TRUE(m_sink.m_messages.empty());
}

TEST_F(EditCommandTest, PasteSkipsMissingComponentsAndRefusesAnotherProject)
{
    std::vector<ComponentId> ids = addCurves();
    m_doc.OnEditCopy();
    // The middle one is gone: only the other two are copied.
    component::unselectAllAndSelectComponents(project(), std::vector<ComponentId>{ids[1]});
    // The clipboard still lists three ids after this, so the paste has to cope with one that no
    // longer names a component.
    m_doc.OnDelete();
    m_doc.OnEditPaste();
    EXPECT_EQ(selected().size(), 2u);

    // After New the identifiers mean nothing: no paste.
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Taken from the new project; numbers and ids from before OnNewDocument no longer apply.
    int count = project()->getNumComponents();
    EXPECT_FALSE(m_doc.OnUpdateEditPaste().enabled);
    // Called although the command is disabled: the handler makes its own check and reports the
    // refusal.
    m_doc.OnEditPaste();
    EXPECT_EQ(project()->getNumComponents(), count);
    EXPECT_FALSE(project()->canUndo());
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_NE(m_sink.m_messages[0].m_text.find("another project"), std::string::npos);
    EXPECT_FALSE(m_clipboard.isOpen());

    // Content put there by someone else is refused as well.
    m_sink.m_messages.clear();
    std::vector<ComponentId> mine = addCurves(1);
    m_doc.OnEditCopy();
    m_clipboard.open();
    m_clipboard.empty();
    // The block is well formed and its id exists in this project. It differs from what OnEditCopy
    // wrote by listing the id twice, with count 2 instead of 1.
    m_clipboard.setComponentBlock(client::buildComponentIdBlock({mine[0], mine[0]}));
    m_clipboard.close();
    count = project()->getNumComponents();
    m_doc.OnEditPaste();
    EXPECT_EQ(project()->getNumComponents(), count);
    EXPECT_EQ(m_sink.m_messages.size(), 1u);
}

TEST_F(EditCommandTest, NothingRunsWhileATransactionIsOpen)
{
    std::vector<ComponentId> ids = addCurves();
    m_doc.OnEditCopy();
    // Leaves a step to undo, a block to paste and a selection to delete, so the open transaction
    // is what holds the commands back below.
    m_doc.OnEditPaste();
    int count = project()->getNumComponents();

    project()->beginTransaction("Editor");
    auto curve = boost::make_shared<component::CurveComponent>();
    // This curve belongs to the open transaction and accounts for the + 1 in both counts below.
    project()->addComponent(curve);
    EXPECT_FALSE(m_doc.OnUpdateEditUndo().enabled);
    EXPECT_FALSE(m_doc.OnUpdateEditPaste().enabled);
    m_doc.OnEditUndo();
    m_doc.OnEditPaste();
    m_doc.OnDelete();
    EXPECT_EQ(project()->getNumComponents(), count + 1);
    // Saving is refused as well, and no file is left behind.
    EXPECT_FALSE(m_doc.DoSave((m_dir / "busy.krxc").string(), true));
    EXPECT_FALSE(fs::exists(m_dir / "busy.krxc"));
    // The editor's transaction is still whole.
    ASSERT_TRUE(project()->isTransactionOpen());
    project()->endTransaction(true);
    EXPECT_EQ(undoName(), "Editor");
    EXPECT_EQ(project()->getNumComponents(), count + 1);
}

TEST_F(EditCommandTest, ClipboardFailuresAreReportedAndCloseTheClipboard)
{
    // Copy needs a selection, otherwise it would not get as far as the clipboard.
    addCurves();
    struct Case {
        bool* flag;
        std::string message;
    };
    // Listed in the order a copy uses the clipboard: open, empty, set. Each flag points into the
    // fixture and is raised for one copy only, so the cases stay independent.
    std::vector<Case> cases{
        {&m_clipboard.m_failOpen, "Unable to open the clipboard"},
        {&m_clipboard.m_failEmpty, "Unable to empty the clipboard"},
        {&m_clipboard.m_failSet, "Unable to set Clipboard data"},
    };
    for (Case const& c : cases) {
        m_sink.m_messages.clear();
        *c.flag = true;
        m_doc.OnEditCopy();
        *c.flag = false;
        ASSERT_EQ(m_sink.m_messages.size(), 1u) << c.message;
        EXPECT_EQ(m_sink.m_messages[0].m_text, c.message);
        EXPECT_EQ(m_sink.m_messages[0].m_caption, "Corvane Quarix");
        // In the second and third case the clipboard was already open when the step failed, so the
        // error path has to close it.
        EXPECT_FALSE(m_clipboard.isOpen());
    }
    // Paste reports a clipboard that cannot be opened.
    m_doc.OnEditCopy();
    // Drops the message left by the last loop case, so the one counted below comes from the paste.
    m_sink.m_messages.clear();
    m_clipboard.m_failOpen = true;
    m_doc.OnEditPaste();
    m_clipboard.m_failOpen = false;
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_EQ(m_sink.m_messages[0].m_text, "Unable to open the clipboard");
}

TEST_F(EditCommandTest, DeleteFollowsTheHostsCommandGate)
{
    struct GateHost : client::DocumentHost {
        bool enabled = true;
        bool areCommandsEnabled() const override { return enabled; }
    } host;
    m_doc.setHost(&host);
    // Nothing is selected, yet Delete is enabled: unlike Copy, its state follows the host here.
    EXPECT_TRUE(m_doc.OnUpdateDelete().enabled);
    host.enabled = false;
    EXPECT_FALSE(m_doc.OnUpdateDelete().enabled);
    // The host is a local of this test and is destroyed before the fixture's document, so it is
    // detached first.
    m_doc.setHost(nullptr);
}
