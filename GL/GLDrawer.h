// The OpenGL drawing of graphics::Drawer. The model library's drawer keeps
// the state; this library plugs in the drawing once at start-up:
//
//   graphics::installGLDrawer();          // once, before the first frame
//   glx::glSetup();                       // once per view context
//   graphics::setFontProvider(...);       // the view's font cache ("Arial")
//
// Each frame, with the view's context current and its lock held:
//   drawer->drawProject(project);         // full frame: background, passes
//   drawer->drawProjectSystemComponents(project);  // over a frame drawn
//                                          // by someone else
// The caller sets the viewport and the projection; the drawer loads its
// model matrix itself. The view expects the GL state of its initGL
// (lighting with light 0, colour material, depth test, normalize).
//
// Picking, with the projection matrix selected and the view's projection
// multiplied in after openPickWindow:
//   drawer->setRenderMode(RenderPick);
//   drawer->openPickWindow(x, y, w, h, depth); ... drawProject ...
//   drawer->setRenderMode(RenderDraw); drawer->closePickWindow();
//   drawer->getSelected();
// With occlusion queries the hits carry the sample count, or with depth
// and two or more hits the nearest depth (0..1) as a float. Without them
// (GL_SELECT) the hits carry the maximum depth as a float in 0..1.
#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>

class CBitmapFont;

namespace graphics {

void installGLDrawer();

typedef std::function<boost::shared_ptr<CBitmapFont>(std::string const& name)> FontProvider;
void setFontProvider(FontProvider provider);
// The provider's font, or an empty pointer.
boost::shared_ptr<CBitmapFont> getFont(std::string const& name);

// Environment switch that prints the frame statistics into the view.
extern const char* const displayStatisticsVariable;  // "CORVANE_DISPLAY_STATISTICS"

}  // namespace graphics
