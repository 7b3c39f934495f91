// The toolbars' window side (UI thread only): the speed slider and the
// display-mode menu button put into the verification toolbar once the host
// made its buttons, and the play and pause images.
#pragma once

namespace plugin {
class DynamicToolBar;
}

namespace krverify {

// The display-mode toolbar is customised first (the host goes from the
// highest toolbar id down): it records its three commands and pictures.
void customizeDisplayModeToolBar(plugin::DynamicToolBar* toolBar);
// Replaces button 4 by the speed slider and button 7 by the display-mode
// menu button, then shows the play images.
void customizeVerifyToolBar(plugin::DynamicToolBar* toolBar);
// Play (button 3) and Fast Forward (button 6): their own image when true,
// the pause image when false. Nothing before the toolbar is customised.
void applyPlayStopImage(bool play, bool fastForward);
// The same from any thread, through runOnUIThread.
void queuePlayStopImage(bool play, bool fastForward);
// The command identifier of the verification toolbar's button at that
// index as the host made it (before the slider went in); 0 before the
// toolbar is customised.
int verifyToolBarCommandId(int index);

}  // namespace krverify
