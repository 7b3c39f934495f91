// What the layer manager shows and does, free of any toolkit: the
// project's layers in ascending id order (numbered from 1), how many
// components each holds, which one is active, and the edits of the page.
// Every edit is one undo step of its own, taken beside a transaction that
// a dialog may hold open.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace component {
class LayerComponent;
class Project;
}  // namespace component

namespace krxcore {

extern char const* const changeLayerVisibilityName;   // "Change Layer Visibility"
extern char const* const changeLayerDescriptionName;  // "Change Layer Description"
extern char const* const changeActiveLayerName;       // "Change Active Layer"

class LayerListModel {
public:
    struct Row {
        int index = 0;  // into the layers; the number shown is index + 1
        bool visible = true;
        int entities = 0;
        std::string name;
        bool active = false;
    };

    void setProject(boost::shared_ptr<component::Project> const& project);
    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }

    // Reads layers, counts and the active layer again. True when a layer
    // was replaced by another object of the same place (as by undo), so
    // that the view must redraw everything.
    bool rebuild();
    // The rows to show: every layer, or only those holding components.
    std::vector<Row> rows(bool showEmpty) const;
    std::size_t layerCount() const { return m_layers.size(); }
    Row row(int index) const;

    void toggleVisibility(int index);
    // Blanks around the text are dropped; names need not be unique.
    void setDescription(int index, std::string const& text);
    void setAllVisible(bool visible);
    // False when the layer already is the active one (no step is taken).
    bool makeActive(int index);
    // Moves the selected components that have a layer; the number moved.
    int moveSelectionTo(int index);
    // "%d element(s) moved to layer %d".
    static std::string movedMessage(int moved, int index);

private:
    boost::shared_ptr<component::LayerComponent> layer(int index) const;

    boost::shared_ptr<component::Project> m_pProject;
    std::vector<boost::shared_ptr<component::LayerComponent>> m_layers;
    std::map<component::ComponentId, int> m_counts;
    component::ComponentId m_activeLayerId = -1;
};

}  // namespace krxcore
