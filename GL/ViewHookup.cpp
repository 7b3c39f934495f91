// The drawing library plugs itself into the model's drawer and the 3-D view
// when the program's library loads: the view draws through the drawer as
// soon as it exists, and builds its font through this library.
#include "Client/CorvaneUniversalClientView.h"
#include "GL/BitmapFont.h"
#include "GL/GLDrawer.h"
#include "GL/GLFunctions.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <mutex>

namespace graphics {

namespace {

std::mutex g_viewFontMutex;
// The view keeps its font; the drawer only borrows it.
boost::weak_ptr<glx::CBitmapFont> g_viewFont;

struct ViewHookup {
    ViewHookup()
    {
        installGLDrawer();
        // The view makes its font once its context is current: the moment to
        // read that context's capabilities too (set-up is idempotent).
        CCorvaneUniversalClientView::setFontMaker([] {
            glx::glSetup();
            boost::shared_ptr<glx::CBitmapFont> font = boost::make_shared<glx::CBitmapFont>("Arial");
            if (font->getBase() == 0)
                return boost::shared_ptr<glx::CBitmapFont>();
            std::lock_guard<std::mutex> lock(g_viewFontMutex);
            g_viewFont = font;
            return font;
        });
        setFontProvider([](std::string const& name) {
            std::lock_guard<std::mutex> lock(g_viewFontMutex);
            return name == "Arial" ? g_viewFont.lock() : boost::shared_ptr<glx::CBitmapFont>();
        });
    }
};

const ViewHookup hookup;

}  // namespace

}  // namespace graphics
