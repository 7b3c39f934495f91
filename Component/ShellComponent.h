// One imported solid: its face components, its edge curves, its placement
// and the modelling kernel's shape as an opaque pointer that only the CAD
// plug-in understands. Archives hold the shape as text, converted by the CAD
// plug-in's exports called by name. A shell shrinks as its faces and edges
// are deleted and goes when it has none left.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {

class ShellComponent : public Component {
public:
    // What travels to and from the CAD plug-in during one save or load.
    struct SerializationHelper {
        boost::shared_ptr<void> model;
        std::string text;
    };

    // The CAD plug-in and its conversions, called as
    // int f(boost::shared_ptr<Project> const*, boost::shared_ptr<void> const*)
    // with a SerializationHelper in the second pointer.
    static const char* const shapeModuleName;  // "ShapeBridge.dll"
    static const char* const saveShapeExport;  // "saveShapeToString"
    static const char* const loadShapeExport;  // "loadShapeFromString"

    ShellComponent() = default;
    // Copies share the shape object.
    ShellComponent(ShellComponent const&) = default;
    ShellComponent& operator=(ShellComponent const&) = default;
    ~ShellComponent() override;

    LOKI_DEFINE_VISITABLE()

    // Every face and every edge.
    void getParents(std::set<ComponentId>* parents) const override;
    // Reacts to deleted faces and edges only: drops them (the lists end up
    // ascending) and answers 1, or 2 when both lists are then empty; 0 when
    // nothing of the shell was deleted.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;

    std::vector<ComponentId> const& getFaceIds() const { return m_faceIds; }
    std::vector<ComponentId>& getFaceIdsForWrite();
    std::vector<ComponentId> const& getEdgeIds() const { return m_edgeIds; }
    std::vector<ComponentId>& getEdgeIdsForWrite();
    geom::Transform const& getTransform() const { return m_trf; }
    geom::Transform& getTransformForWrite();
    boost::shared_ptr<void> const& getModel() const { return m_model; }
    boost::shared_ptr<void>& getModelForWrite();

    // The stored text of a shape that could not be read back (the CAD
    // plug-in was missing at load). It is written back unchanged while the
    // shell has no shape, so opening and saving a project without the
    // plug-in loses nothing. Empty normally.
    std::string const& getUnconvertedShapeText() const { return m_unconvertedShapeText; }

    // Saving a shell whose shape the CAD plug-in cannot turn into text
    // throws std::runtime_error: the solid would otherwise be lost silently.
    template <class Archive>
    void save(Archive& ar, const unsigned int version) const;
    template <class Archive>
    void load(Archive& ar, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    // Drops the deleted ids from one list; sets *deleted when it did.
    void findModifiedAndRemoveDeleted(std::vector<ComponentId>& ids, std::set<ComponentId> const& deletedIds,
                                      bool* deleted);
    std::string shapeToText() const;
    void shapeFromText(std::string text);

    std::vector<ComponentId> m_faceIds;
    std::vector<ComponentId> m_edgeIds;
    boost::shared_ptr<void> m_model;
    geom::Transform m_trf;
    std::string m_unconvertedShapeText;
};

}  // namespace component

BOOST_CLASS_VERSION(component::ShellComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::ShellComponent, "component::ShellComponent")
