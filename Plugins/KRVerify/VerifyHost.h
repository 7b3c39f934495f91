// What the verification plug-in asks of the host, from any thread: status
// texts, message boxes, the play images, the commands' enabled state and
// the view's render hook. The defaults hand everything to the UI thread
// (runOnUIThread, the status prompt queued, the process's message sink), so
// the worker never touches a window or GL. A test host replaces the hooks
// to capture what a run shows.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace krverify {

// Texts of the plug-in by string number (the empty text for an unknown one).
enum VerifyString {
    kStringStlFilter = 1006,
    kStringStockNotDefined = 1007,
    kStringCorvane = 1008,
    kStringCollision = 1027,
    kStringStoppedAtOperationEnd = 1028,
    kStringSelectFragment = 1029,
    kStringFatalError = 1030,
    kStringGouge = 1031,
    kStringMrrExceeded = 1032,
    kStringRecord = 1033,
    kStringStockTool = 1034,
    kStringStockHolder = 1035,
    kStringFixtureTool = 1036,
    kStringFixtureHolder = 1037,
    kStringTargetTool = 1038,
    kStringTargetHolder = 1039,
    kStringStockToolHighSpeed = 1040,
    kStringStockHolderHighSpeed = 1041,
};
std::string const& verifyString(int id);

// Status-bar colours (0x00BBGGRR): events on yellow, the record line on
// white.
const unsigned kStatusEventColour = 0xFFFF;
const unsigned kStatusRecordColour = 0xFFFFFF;

struct VerifyHostHooks {
    // A status text into pane 0 or 1 (queued to the UI thread).
    std::function<void(std::string const& text, int pane, unsigned colour)> statusText;
    // Both panes emptied (queued).
    std::function<void()> clearStatus;
    // A message box with an OK button (shown on the UI thread).
    std::function<void(std::string const& caption, std::string const& text)> message;
    // The Play and Fast Forward buttons' images: true shows the button's
    // own image, false the pause image (applied on the UI thread).
    std::function<void(bool play, bool fastForward)> playStopImage;
    // The application's commands enabled again after a run.
    std::function<void()> enableCommands;
    // The view draws the project itself again: no render callback, the
    // render period back to 2 ms.
    std::function<void()> restoreViewRendering;

    // UI thread only (the commands and editors).
    // Both status panes emptied at once.
    std::function<void()> clearStatusNow;
    // Every command of the application disabled but the toolbars and the
    // commands named.
    std::function<void(std::set<int> const& keepToolBars, std::set<int> const& keepCommands)> disableCommands;
    // The view's render period in milliseconds.
    std::function<void(int milliseconds)> setRenderPeriod;
    // The file the simulated stock is exported to; empty when cancelled.
    std::function<std::string()> chooseStlPath;
};

// The hooks in use; the defaults reach the host.
VerifyHostHooks& verifyHostHooks();
// Puts the defaults back.
void resetVerifyHostHooks();

// Hands the work to the UI thread (runOnUIThread); what it throws is
// dropped there.
void onUiThread(std::function<void()> work);

// Shorthands the rest of the plug-in uses.
void showStatusText(std::string const& text, int pane, unsigned colour);
void clearStatusText();
void showVerifyMessage(std::string const& caption, std::string const& text);
void enableApplicationCommands();
void restoreViewRendering();
void clearStatusTextNow();
void disableApplicationCommands(std::set<int> const& keepToolBars, std::set<int> const& keepCommands);
void setViewRenderPeriod(int milliseconds);
std::string chooseStockExportPath();

}  // namespace krverify
