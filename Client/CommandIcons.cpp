/*
 * Turns command ids and icon names into pictures, and builds the program's window icons. A command
 * id leads through a table to an icon name, and makeIconBundle resolves that name: standard names
 * try the GTK theme first, and everything else, or a theme that does not fit, falls back to SVG
 * text. Greyed versions wrap an existing bundle and are made on demand. A failed lookup gives
 * null, an empty text or an empty bundle, so callers have to test the result.
 */
#include "Client/CommandIcons.h"

#include "Client/DocumentCommands.h"
#include "Client/FrameCommands.h"

#include <wx/app.h>
#include <wx/icon.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <cmath>
#include <cstring>
#include <map>

namespace client {

namespace {

// The standard pictures the program uses, by the theme's name for each;
// the program's own icon of that name stands in when the theme has none.
struct StandardIcon {
    // The wx art identifier as text; makeIconBundle passes the same string on to wxArtProvider.
    char const* art;
    char const* themeName;
};

StandardIcon const standardIcons[] = {
    {"wxART_NEW", "document-new"},   {"wxART_FILE_OPEN", "document-open"}, {"wxART_FILE_SAVE", "document-save"},
    {"wxART_UNDO", "edit-undo"},     {"wxART_REDO", "edit-redo"},          {"wxART_DELETE", "edit-delete"},
    {"wxART_HELP", "help-browser"},
};

// Null means the name is not a standard one and is to be looked up as it stands.
StandardIcon const* findStandardIcon(std::string const& icon)
{
    for (StandardIcon const& standard : standardIcons)
        if (icon == standard.art)
            return &standard;
    return nullptr;
}

bool themeHasIcon(char const* name)
{
#ifdef __WXGTK__
    // Only once GTK runs on a display; batch runs and tests have none.
    if (!wxTheApp || !gdk_display_get_default())
        return false;
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    return theme && gtk_icon_theme_has_icon(theme, name);
#else
    (void)name;
    return false;
#endif
}

struct FrameIcon {
    int command;
    char const* icon;
};

namespace cmd = commandId;

// Searched by command, so commands may share a picture, as bodySelection and selectionModeButton
// do. If an id were listed twice, the first entry would win.
FrameIcon const frameIcons[] = {
    {cmd::fileNew, "wxART_NEW"},
    {cmd::fileOpen, "wxART_FILE_OPEN"},
    {cmd::fileSave, "wxART_FILE_SAVE"},
    {cmd::fileMerge, "file-merge"},
    {cmd::editUndo, "wxART_UNDO"},
    {cmd::editRedo, "wxART_REDO"},
    {cmd::appAbout, "wxART_HELP"},
    {cmd::viewZoomAll, "view-fit"},
    {cmd::viewZoom, "view-zoom"},
    {cmd::viewPan, "view-pan"},
    {cmd::viewRotate, "view-rotate"},
    {cmd::viewTop, "view-top"},
    {cmd::viewFront, "view-front"},
    {cmd::viewRight, "view-right"},
    {cmd::viewBack, "view-back"},
    {cmd::viewLeft, "view-left"},
    {cmd::viewBottom, "view-bottom"},
    {cmd::viewIsometric, "view-isometric"},
    {cmd::viewWireframe, "view-wireframe"},
    {cmd::viewShaded, "view-shaded"},
    {cmd::viewRelativeToWorldCS, "cs-world"},
    {cmd::viewRelativeToActiveCS, "cs-active"},
    {cmd::viewShowActiveCS, "cs-active"},
    {cmd::selectionModeButton, "select-body"},
    {cmd::bodySelection, "select-body"},
    {cmd::faceSelection, "select-face"},
    {cmd::curvesSelection, "select-curves"},
};

// A bundle drawing another greyed, each size made once.
class DisabledBundle : public wxBitmapBundleImpl {
public:
    explicit DisabledBundle(wxBitmapBundle const& normal) : m_normal(normal) {}
    wxSize GetDefaultSize() const override { return m_normal.GetDefaultSize(); }
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override
    {
        return m_normal.GetPreferredBitmapSizeAtScale(scale);
    }
    wxBitmap GetBitmap(wxSize const& size) override
    {
        std::pair<int, int> key(size.x, size.y);
        // The key is the size in pixels, so a 16 x 16 icon shown at scales 1 and 2 takes two
        // entries, 16 and 32.
        auto it = m_made.find(key);
        if (it == m_made.end())
            it = m_made.emplace(key, m_normal.GetBitmap(size).ConvertToDisabled()).first;
        return it->second;
    }

private:
    wxBitmapBundle m_normal;
    std::map<std::pair<int, int>, wxBitmap> m_made;
};

}  // namespace

char const* getFrameCommandIcon(int commandId)
{
    for (FrameIcon const& entry : frameIcons)
        if (entry.command == commandId)
            return entry.icon;
    return nullptr;
}

std::string iconSvgText(std::string const& icon)
{
    // A text starting with '<' is taken as SVG already and returned unchanged.
    if (icon.empty() || icon[0] == '<')
        return icon;
    StandardIcon const* standard = findStandardIcon(icon);
    // A standard name is translated first, so "wxART_NEW" is looked up as "document-new".
    char const* text = findProgramIcon(standard ? standard->themeName : icon.c_str());
    return text ? text : "";
}

wxBitmapBundle makeIconBundle(std::string const& icon, wxSize const& size, wxArtClient const& client)
{
    StandardIcon const* standard = findStandardIcon(icon);
    if (standard && themeHasIcon(standard->themeName)) {
        // The theme's picture drawn for each scale, not one scaled up.
        wxVector<wxBitmap> bitmaps;
        // A 16 x 16 icon is requested at 16, 24 and 32 pixels. Halves round up: 15 at scale 1.5 is
        // 22.5 and becomes 23.
        for (double scale : {1.0, 1.5, 2.0}) {
            wxSize const pixels(int(std::lround(size.x * scale)), int(std::lround(size.y * scale)));
            wxBitmap bitmap = wxArtProvider::GetBitmap(icon, client, pixels);
            // A theme may answer with a different size; such a picture is left out so that the
            // bundle holds exact sizes only.
            if (bitmap.IsOk() && bitmap.GetSize() == pixels)
                bitmaps.push_back(bitmap);
        }
        // A bundle takes its default size from its smallest bitmap. If the picture for scale 1.0
        // is missing, the first entry would be larger than requested, so the SVG is used instead.
        if (!bitmaps.empty() && bitmaps[0].GetSize() == size)
            return wxBitmapBundle::FromBitmaps(bitmaps);
    }
    std::string const text = iconSvgText(icon);
    if (text.empty())
        return wxBitmapBundle();
    return wxBitmapBundle::FromSVG(text.c_str(), size);
}

wxBitmapBundle makeDisabledBundle(wxBitmapBundle const& normal)
{
    // FromImpl takes ownership of the new object. An invalid bundle is not wrapped, because
    // DisabledBundle forwards its size queries and drawing to it.
    return normal.IsOk() ? wxBitmapBundle::FromImpl(new DisabledBundle(normal)) : wxBitmapBundle();
}

void showMenuIcons()
{
#ifdef __WXGTK__
    // Without an application or a display there are no settings to change, and the call does
    // nothing.
    if (GtkSettings* settings = wxTheApp && gdk_display_get_default() ? gtk_settings_get_default() : nullptr)
        g_object_set(settings, "gtk-menu-images", TRUE, nullptr);
#endif
}

wxIconBundle getProgramIcons()
{
    wxIconBundle icons;
    char const* text = findProgramIcon("corvane-quarix");
    if (!text)
        return icons;
    wxBitmapBundle picture = wxBitmapBundle::FromSVG(text, wxSize(64, 64));
    if (!picture.IsOk())
        return icons;
    // Each size is rendered from the SVG itself rather than scaled from another bitmap; the 64 x
    // 64 above is only the bundle's default size.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(picture.GetBitmap(wxSize(size, size)));
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace client
