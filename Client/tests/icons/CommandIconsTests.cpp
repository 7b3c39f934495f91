// Every toolbar button of the frame and of the shipped plug-ins, and every
// menu command a plug-in gives a picture, has an icon that draws: SVG that
// parses and paints at toolbar size and twice that, no label stand-in.
#include "Client/CommandIcons.h"
#include "Client/DocumentCommands.h"
#include "Client/FrameCommands.h"
#include "Client/MenuGraph.h"
#include "Client/PluginManager.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/image.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The share of the picture's pixels that are not transparent, in [0, 1];
// -1 when it is not of that size.
double coverage(std::string const& svg, int size)
{
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.c_str(), wxSize(24, 24));
    if (!bundle.IsOk())
        return -1;
    wxImage image = bundle.GetBitmap(wxSize(size, size)).ConvertToImage();
    if (!image.IsOk() || image.GetWidth() != size || image.GetHeight() != size || !image.HasAlpha())
        return -1;
    int painted = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            painted += image.GetAlpha(x, y) > 0;
    return double(painted) / (size * size);
}

void expectDraws(std::string const& icon, std::string const& what)
{
    std::string const svg = client::iconSvgText(icon);
    ASSERT_FALSE(svg.empty()) << what << ": " << icon.substr(0, 40);
    for (int size : {24, 48}) {
        double const share = coverage(svg, size);
        EXPECT_GT(share, 0.1) << what << " at " << size;
        EXPECT_LT(share, 0.95) << what << " at " << size;
    }
}

}  // namespace

TEST(CommandIconsTest, TheFramesToolbarCommandsAndTheStandardPicturesDraw)
{
    namespace cmd = client::commandId;
    int const toolbarCommands[] = {
        cmd::fileNew,      cmd::fileOpen,      cmd::fileSave,        cmd::editUndo,
        cmd::editRedo,     cmd::appAbout,      cmd::viewZoomAll,     cmd::viewZoom,
        cmd::viewPan,      cmd::viewRotate,    cmd::viewTop,         cmd::viewFront,
        cmd::viewRight,    cmd::viewBack,      cmd::viewLeft,        cmd::viewBottom,
        cmd::viewIsometric, cmd::viewWireframe, cmd::viewShaded,     cmd::viewRelativeToWorldCS,
        cmd::viewRelativeToActiveCS, cmd::bodySelection, cmd::faceSelection, cmd::curvesSelection,
    };
    for (int command : toolbarCommands) {
        char const* icon = client::getFrameCommandIcon(command);
        ASSERT_NE(nullptr, icon) << command;
        expectDraws(icon, std::to_string(command));
    }
    // Standard pictures have the program's own drawing behind them; a name
    // that is neither stands for nothing.
    EXPECT_NE(client::iconSvgText("wxART_FILE_OPEN"), client::iconSvgText("wxART_FILE_SAVE"));
    EXPECT_EQ("", client::iconSvgText("wxART_NO_SUCH"));
    EXPECT_EQ(nullptr, client::findProgramIcon("no-such-icon"));
    EXPECT_FALSE(client::makeIconBundle("", wxSize(24, 24)).IsOk());
    expectDraws("corvane-quarix", "program icon");
}

TEST(CommandIconsTest, TheShippedPluginsGiveEveryToolbarButtonAnIcon)
{
    plugin::PluginManager host;
    ASSERT_TRUE(host.loadPlugins(CORVANE_BIN_DIR "/Plugins"));
    int buttons = 0;
    for (auto const& toolBar : host.getToolBars())
        for (int id : toolBar.second.m_buttons) {
            ++buttons;
            std::string const icon = host.getIcon(id);
            EXPECT_FALSE(icon.empty()) << host.getToolTip(id);
            expectDraws(icon, host.getToolTip(id));
        }
    // The operations' 2-, 3- and 5-axis buttons, backplot and post.
    EXPECT_GE(buttons, 5);

    // Menu and context entries with pictures, bound or still without their
    // export; the rebuilt menu hands the pictures on to the frame.
    std::vector<std::string> pictured;
    for (plugin::MenuGraph const* menu : {&host.getMainMenu(), &host.getContextMenu()})
        for (std::size_t v = 1; v < menu->getNumItems(); ++v) {
            plugin::MenuItem const& item = menu->getItem(v);
            if (!item.m_icon.empty()) {
                pictured.push_back(item.m_name);
                expectDraws(item.m_icon, item.m_name);
            }
        }
    for (char const* name : {"Rectangular Body...", "Cylindrical Body...", "Options...", "Measure", "Corvane 2-Axis",
                             "Delete", "Backplot Toolpath", "Post Process"})
        EXPECT_NE(pictured.end(), std::find(pictured.begin(), pictured.end(), name)) << name;
    bool handedOn = false;
    for (plugin::BuiltMenuItem const& top : host.getBuiltMainMenu())
        for (plugin::BuiltMenuItem const& item : top.m_children)
            handedOn = handedOn || (item.m_name == "Corvane 2-Axis" && !item.m_icon.empty());
    EXPECT_TRUE(handedOn);
}
