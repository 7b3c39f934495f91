/*
 * Fits the verification toolbar with a speed slider and a display-mode drop-down, and swaps the
 * pictures on its Play and Fast Forward buttons. Both toolbars share one static record of windows,
 * command ids and images. The display-mode bar has to be customised first, because the
 * verification bar builds its drop-down from the menu and ids recorded there. Destroy handlers
 * clear the recorded bar, so late calls find null and do nothing. Other threads go through the
 * queue function, which runs the image change on the UI thread.
 */
#include "Plugins/KRVerify/VerifyToolbarsWx.h"

#include "Plugins/KRVerify/VerifyToolbars.h"

#include "Client/DynamicToolBar.h"
#include "Client/SliderButton.h"

#include <boost/make_shared.hpp>

#include <wx/menu.h>
#include <wx/slider.h>

#include <string>
#include <vector>

namespace plugin {

// Applies the two images on the UI thread, whoever asked.
class UpdatePlayStopImage : public KrxRunnable {
public:
    UpdatePlayStopImage(bool play, bool fastForward) : m_play(play), m_fastForward(fastForward) {}
    void run() override { krverify::applyPlayStopImage(m_play, m_fastForward); }

private:
    bool m_play, m_fastForward;
};

}  // namespace plugin

namespace krverify {

namespace {

const int kPlayButton = 3;
const int kSpeedButton = 4;
const int kFastForwardButton = 6;
const int kDisplayModeButton = 7;
// Index into displayModeToolBarButtons, not a position on the verification bar like the four
// above.
const int kShadedButton = 1;

// Two bars, drawn for the buttons of a run that plays.
char const* const pauseSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
    "<rect x='6' y='4' width='4' height='16' fill='#2a5db0'/><rect x='14' y='4' width='4' height='16' "
    "fill='#2a5db0'/></svg>";

// One entry per display-mode button, read from its toolbar; commandId stays 0 and the image empty
// when the bar has no such item.
struct DisplayModeButton {
    int commandId = 0;
    wxBitmapBundle image;
};

// UI thread only.
struct ToolBarWindows {
    // Neither bar is owned here; each pointer is cleared by the destroy handler bound when that
    // bar was customised.
    plugin::DynamicToolBar* verifyBar = nullptr;
    plugin::DynamicToolBar* displayModeBar = nullptr;
    DisplayModeButton displayModes[3];
    // Owned by this record: deleted and rebuilt whenever a display-mode bar is customised.
    wxMenu* displayModeMenu = nullptr;
    int displayModeCommandId = 0;  // button 7's id
    int playCommandId = 0, fastForwardCommandId = 0;
    wxBitmapBundle playImage, fastForwardImage, pauseImage;
    // True once the three images below the bar's Play and Fast Forward ids are stored; until then
    // the next image change reads them from the bar.
    bool playImagesKept = false;
};

ToolBarWindows& windows()
{
    static ToolBarWindows w;
    return w;
}

// Returns 0 for a null bar or an index without an item, which callers take as "no such button".
int commandAt(plugin::DynamicToolBar* bar, int index)
{
    wxAuiToolBarItem* item = bar ? bar->FindToolByIndex(index) : nullptr;
    return item ? item->GetId() : 0;
}

// The mode is set even without a verification bar or picture; only the button's image and tip
// depend on them.
void chooseDisplayMode(int which)
{
    ToolBarWindows& w = windows();
    setVerifyDisplayModeCommand(displayModeToolBarButtons[which].proc);
    if (w.verifyBar && w.displayModes[which].image.IsOk()) {
        w.verifyBar->setCommandImage(w.displayModeCommandId, displayModeToolBarButtons[which].toolTip,
                                     w.displayModes[which].image);
        w.verifyBar->Refresh();
    }
}

}  // namespace

void customizeDisplayModeToolBar(plugin::DynamicToolBar* toolBar)
{
    ToolBarWindows& w = windows();
    w.displayModeBar = toolBar;
    // Destroy events of child windows travel up to the parent, so the event object is compared
    // with the bar itself. The second test keeps a late event of an old bar from clearing a newer
    // one.
    toolBar->Bind(wxEVT_DESTROY, [toolBar](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == toolBar && windows().displayModeBar == toolBar)
            windows().displayModeBar = nullptr;
        e.Skip();
    });
    delete w.displayModeMenu;
    w.displayModeMenu = new wxMenu;
    for (int i = 0; i < 3; ++i) {
        wxAuiToolBarItem* item = toolBar->FindToolByIndex(i);
        w.displayModes[i].commandId = item ? item->GetId() : 0;
        w.displayModes[i].image = item ? item->GetBitmapBundle() : wxBitmapBundle();
        w.displayModeMenu->Append(w.displayModes[i].commandId, displayModeToolBarButtons[i].toolTip);
    }
}

void customizeVerifyToolBar(plugin::DynamicToolBar* toolBar)
{
    ToolBarWindows& w = windows();
    w.verifyBar = toolBar;
    // Makes the image change at the end of this function read the pictures from the new bar
    // instead of using the old bar's.
    w.playImagesKept = false;
    // The frame goes (a test starts the program again): nothing may reach
    // the old toolbar, and the worker plays without the slider's wait.
    toolBar->Bind(wxEVT_DESTROY, [toolBar](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == toolBar && windows().verifyBar == toolBar) {
            windows().verifyBar = nullptr;
            setVerifySpeedSlider(nullptr);
        }
        e.Skip();
    });
    // Ids are stored rather than positions; the buttons moved below are added again under the same
    // ids, so these stay valid.
    w.playCommandId = commandAt(toolBar, kPlayButton);
    w.fastForwardCommandId = commandAt(toolBar, kFastForwardButton);

    // Button 4 becomes the speed slider (the worker reads its position).
    int const speedId = commandAt(toolBar, kSpeedButton);
    if (speedId) {
        auto slider = boost::make_shared<mfcutil::CSliderButton>(speedId);
        slider->setRange(0, 100, false);
        slider->OnChangeParentWnd(toolBar);
        // The bar only appends: take the buttons after it off and put them
        // back behind the slider.
        std::vector<wxAuiToolBarItem> after;
        // With eight buttons the loop copies and removes 5, 6 and 7, always at index 5 because the
        // rest move down. Button 4 then goes, the slider is appended as 4 and the copies return as
        // 5 to 7, so the index constants still hold. Each item is copied before its deletion,
        // which ends the pointed-to item.
        while (toolBar->GetToolCount() > kSpeedButton + 1) {
            after.push_back(*toolBar->FindToolByIndex(kSpeedButton + 1));
            toolBar->DeleteByIndex(kSpeedButton + 1);
        }
        toolBar->DeleteByIndex(kSpeedButton);
        toolBar->AddControl(slider->GetHwnd(), "Speed");
        for (wxAuiToolBarItem const& item : after)
            toolBar->AddTool(item.GetId(), item.GetLabel(), item.GetBitmapBundle(), item.GetDisabledBitmapBundle(),
                             static_cast<wxItemKind>(item.GetKind()), item.GetShortHelp(), item.GetLongHelp(), nullptr);
        setVerifySpeedSlider(slider);
    }

    // Button 7 opens the display modes and shows the chosen one ("Shaded"
    // at first).
    w.displayModeCommandId = commandAt(toolBar, kDisplayModeButton);
    // Without an earlier display-mode bar there is no menu, and button 7 stays an ordinary button.
    if (w.displayModeCommandId && w.displayModeMenu) {
        // Has to follow the slider exchange: AddTool makes a new item and the drop-down flag is
        // not among the values passed back in.
        toolBar->SetToolDropDown(w.displayModeCommandId, true);
        toolBar->Bind(
            wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
            [toolBar](wxAuiToolBarEvent& event) {
                // A click outside the arrow is skipped so that it goes on as a normal command. The
                // menu is looked up at click time because a later customisation may have replaced
                // it.
                if (event.IsDropDownClicked() && windows().displayModeMenu)
                    toolBar->PopupMenu(windows().displayModeMenu);
                else
                    event.Skip();
            },
            w.displayModeCommandId);
        // The popup menu sends its commands to the window that opened it, hence handlers on this
        // bar for ids that came from the other one.
        for (int i = 0; i < 3; ++i)
            toolBar->Bind(
                wxEVT_MENU,
                [i](wxCommandEvent& event) {
                    chooseDisplayMode(i);
                    event.Skip();
                },
                w.displayModes[i].commandId);
        chooseDisplayMode(kShadedButton);
    }
    // Lays the bar out again after items were removed, added and changed.
    toolBar->Realize();
    applyPlayStopImage(true, true);
}

void applyPlayStopImage(bool play, bool fastForward)
{
    ToolBarWindows& w = windows();
    if (!w.verifyBar)
        return;
    // The pictures are kept before anything is replaced. Read after a call with play false, the
    // button would yield the pause image, and Play could never get its own picture back.
    if (!w.playImagesKept) {
        if (wxAuiToolBarItem* item = w.verifyBar->FindTool(w.playCommandId))
            w.playImage = item->GetBitmapBundle();
        if (wxAuiToolBarItem* item = w.verifyBar->FindTool(w.fastForwardCommandId))
            w.fastForwardImage = item->GetBitmapBundle();
        w.pauseImage = wxBitmapBundle::FromSVG(pauseSvg, wxSize(plugin::DynamicToolBar::buttonImageSize,
                                                                plugin::DynamicToolBar::buttonImageSize));
        w.playImagesKept = true;
    }
    w.verifyBar->setCommandImage(w.playCommandId, "Play", play ? w.playImage : w.pauseImage);
    w.verifyBar->setCommandImage(w.fastForwardCommandId, "Fast Forward",
                                 fastForward ? w.fastForwardImage : w.pauseImage);
    w.verifyBar->Refresh();
}

void queuePlayStopImage(bool play, bool fastForward)
{
    runOnUIThread(boost::make_shared<plugin::UpdatePlayStopImage>(play, fastForward));
}

int verifyToolBarCommandId(int index)
{
    // Reads the bar as it is now; the indices still match because the slider exchange keeps the
    // order.
    return commandAt(windows().verifyBar, index);
}

}  // namespace krverify
