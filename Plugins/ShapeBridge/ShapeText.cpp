#include "Plugins/ShapeBridge/ShapeText.h"

#include "Plugins/ShapeBridge/ShapeHandle.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>

#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/stream.hpp>

#include <sstream>
#include <stdexcept>

namespace shapebridge {

namespace {

// Appends every write to the end of a string, so the text is built in place.
class ContainerSink : public boost::iostreams::sink {
public:
    explicit ContainerSink(std::string& text) : m_text(&text) {}
    std::streamsize write(const char* s, std::streamsize n)
    {
        m_text->append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string* m_text;
};

}  // namespace

int saveShapeToText(component::ShellComponent::SerializationHelper& helper)
{
    boost::shared_ptr<void> model = helper.model;
    if (!model)
        return 1;
    boost::iostreams::stream<ContainerSink> out(ContainerSink(helper.text), 4096);
    try {
        // Written without triangles rather than cleaning the live shape,
        // whose faces other components still draw from; the format is fixed
        // so the text does not change with the linked release.
        BRepTools::Write(shapeOf(model), out, Standard_False, Standard_False, TopTools_FormatVersion_VERSION_2);
    } catch (Standard_Failure const& e) {
        // The archive reports standard exceptions to the user.
        throw std::runtime_error(std::string("The shape cannot be written as text: ") + e.GetMessageString());
    }
    out.close();
    return 0;
}

int loadShapeFromText(component::ShellComponent::SerializationHelper& helper)
{
    if (helper.text.empty())
        return 1;
    boost::shared_ptr<TopoDS_Shape> shape = boost::make_shared<TopoDS_Shape>();
    try {
        std::istringstream in(helper.text);
        BRep_Builder builder;
        BRepTools::Read(*shape, in, builder);
    } catch (Standard_Failure const&) {
        return 1;
    }
    if (shape->IsNull())
        return 1;
    helper.model = shape;
    return 0;
}

}  // namespace shapebridge
