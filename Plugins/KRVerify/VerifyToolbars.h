// The verification toolbar and the hidden display-mode toolbar: their
// descriptions, the registration of their commands with the host, the play
// and pause images, and the values the worker and the rendering read from
// them (the speed slider, the display mode).
#pragma once

#include "Client/PluginInterface.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace mfcutil {
class CSliderButton;
}

namespace krverify {

// One button of a plug-in toolbar as registered.
struct ToolBarButtonSpec {
    char const* proc;
    char const* toolTip;
    char const* help;
    char const* update;
};
// The verification toolbar's eleven buttons and the display-mode
// toolbar's three, in button order.
extern ToolBarButtonSpec const verifyToolBarButtons[11];
extern ToolBarButtonSpec const displayModeToolBarButtons[3];

// Registers the toolbars, their commands and the context command when the
// state's kernel started, and the debug menu command when debug is asked.
void registerVerifyCommands(plugin::CustomPluginInterface* rec, bool kernelStarted, bool debug);

// The identifiers the host gave the verification and the display-mode
// toolbars (-1 before they are registered).
int verifyToolBarId();
int displayModeToolBarId();

// Sets the Play and Fast Forward images from any thread: true shows the
// button's own image, false the pause image.
void postPlayStopImage(bool play, bool fastForward);

// Seconds the worker waits between played records: 0 without the speed
// slider, else (100 - position) / 100 * 0.1.
double playStepDelay();
// The speed slider the toolbar holds (null before the toolbar is
// customised). The toolbar code, and tests, set it.
void setVerifySpeedSlider(boost::shared_ptr<mfcutil::CSliderButton> slider);

// Display styles: 5 shaded with edges, 4 shaded, 3 wireframe, 2 other.
int verifyDisplayStyle(bool forceShaded);
// The command the display-mode button holds now ("" without the button).
void setVerifyDisplayModeCommand(std::string const& proc);

}  // namespace krverify
