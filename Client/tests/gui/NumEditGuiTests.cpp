// The numeric field on a real display (CI runs these under xvfb-run): what
// leaving the field and Enter make of the text, and a pick started by an
// axis letter. Skipped without a display.
#include "Client/Calculator.h"
#include "Client/HMXEdit.h"
#include "Client/tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/panel.h>

namespace {

using mfcutil::CHMXNumEdit;

// Drives a numeric field in a real frame by writing text into it and calling its evaluation
// methods directly, without focus or key events. Each test gets a fresh field and compares the
// text, return values or colours it ends up with. The pick starter is static and outlives a single
// field, so TearDown clears it.
class NumEditGuiTest : public ControlGuiTest {
protected:
    void SetUp() override
    {
        ControlGuiTest::SetUp();
        if (!m_started)
            return;
        m_pField = new CHMXNumEdit(m_pFrame, wxID_ANY);
        m_pFrame->Show();
    }
    void TearDown() override
    {
        // The pick test installs a lambda that captures its locals by reference; left in place, it
        // would dangle once that test returned.
        CHMXNumEdit::setPickStarter(CHMXNumEdit::PickStarter());
        ControlGuiTest::TearDown();
    }

    // The format stays set on the field after the call. ChangeValue sends no text event, so the
    // result comes from evaluateOnLeaving alone.
    std::string leave(char const* text, bool engineering, bool* parentNotified = nullptr)
    {
        m_pField->SetEngFormat(engineering);
        m_pField->ChangeValue(text);
        bool notified = m_pField->evaluateOnLeaving();
        if (parentNotified)
            *parentNotified = notified;
        return m_pField->GetValue().ToStdString();
    }

    CHMXNumEdit* m_pField = nullptr;
};

TEST_F(NumEditGuiTest, LeavingTheFieldShowsTheValue)
{
    // The two formats part on 1234567.1234567: rounding keeps six decimals, engineering six
    // significant digits. Invalid text becomes 0, but empty text stays empty.
    struct Case {
        char const* text;
        char const* rounded;
        char const* engineering;
    };
    Case const cases[] = {
        {"1/3", "0.333333", "0.333333"}, {"2.5000001", "2.5", "2.5"}, {"1+2 ", "3", "3"},
        {"1e3", "1000", "1000"},         {"abc", "0", "0"},            {"1234567.1234567", "1234567.123457", "1.23457e+06"},
        {"", "", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.rounded, leave(c.text, false)) << c.text;
        EXPECT_EQ(c.engineering, leave(c.text, true)) << c.text;
    }
    bool notified = false;
    // The same text reports true in the plain format and false in the engineering one.
    leave("2*3", false, &notified);
    EXPECT_TRUE(notified);
    leave("2*3", true, &notified);
    EXPECT_FALSE(notified);
    EXPECT_FALSE(m_pField->HasFieldFocus());
}

TEST_F(NumEditGuiTest, EnterReplacesOnlyValidTexts)
{
    m_pField->SetEngFormat(true);
    m_pField->ChangeValue("(1+2)*3");
    m_pField->evaluateOnEnter();
    EXPECT_EQ("9", m_pField->GetValue());
    // Unlike leaving, which turns abc into 0, Enter keeps text it cannot evaluate.
    m_pField->ChangeValue("1+");
    m_pField->evaluateOnEnter();
    EXPECT_EQ("1+", m_pField->GetValue());
}

TEST_F(NumEditGuiTest, AnAxisLetterStartsAPickThatHidesTheSheet)
{
    // Without a pick starter the letter is just invalid text.
    EXPECT_EQ("0", leave("x", false));

    // Nesting the field in a notebook page shows that the starter gets the top frame, not the
    // direct parent.
    wxNotebook* book = new wxNotebook(m_pFrame, wxID_ANY);
    wxPanel* page = new wxPanel(book);
    book->AddPage(page, "page");
    CHMXNumEdit* field = new CHMXNumEdit(page, wxID_ANY);

    wxWindow* hidden = nullptr;
    int axis = -1;
    CHMXNumEdit::setPickStarter([&](CHMXNumEdit& f, wxWindow* window, int a) {
        EXPECT_EQ(&f, field);
        hidden = window;
        axis = a;
    });
    field->ChangeValue("Z");
    double value = 5;
    EXPECT_EQ(mfcutil::EvaluationPickStarted, field->evaluateExpression("Z", value));
    EXPECT_EQ(2, axis);
    EXPECT_EQ(m_pFrame, hidden);
    EXPECT_EQ("0", field->GetValue());
    // Leaving the field while the pick runs changes nothing more.
    field->ChangeValue("y");
    // The y reaches the starter as axis 1, replacing the 2 from Z, and the text returns to 0.
    EXPECT_FALSE(field->evaluateOnLeaving());
    EXPECT_EQ(1, axis);
    EXPECT_EQ("0", field->GetValue());
}

TEST_F(NumEditGuiTest, ColoursFollowTheFocus)
{
    m_pField->SetBkClr(*wxWHITE);
    m_pField->SetBkClrFocus(*wxYELLOW);
    wxColour colour;
    m_pField->GetBkClrFocus(colour);
    EXPECT_EQ(*wxYELLOW, colour);
    // The field has no focus, so the focus colour is stored but not shown.
    EXPECT_EQ(*wxWHITE, m_pField->GetBackgroundColour());
    EXPECT_TRUE(m_pField->EnableEditing(false));
    EXPECT_FALSE(m_pField->IsEditingEnabled());
    // Activation fails until a tool tip text has been set.
    EXPECT_FALSE(m_pField->ActivateToolTip(true));
    EXPECT_TRUE(m_pField->SetToolTipText("Depth of each cut"));
    EXPECT_TRUE(m_pField->ActivateToolTip(false));
    // Its own colours must not hide that the field is disabled.
    m_pField->Enable(false);
    EXPECT_NE(*wxWHITE, m_pField->GetBackgroundColour());
    m_pField->Enable(true);
    EXPECT_EQ(*wxWHITE, m_pField->GetBackgroundColour());
}

}  // namespace
