// What a project thumbnail leaves out: for the time of one offscreen render
// the project component, the active coordinate system and every operation
// are hidden and nothing is selected. Everything is put back when the scope
// ends, the selection included.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace component {
class Project;
}

namespace client {

class ThumbnailScene {
public:
    explicit ThumbnailScene(boost::shared_ptr<component::Project> project);
    ~ThumbnailScene();
    ThumbnailScene(ThumbnailScene const&) = delete;
    ThumbnailScene& operator=(ThumbnailScene const&) = delete;

private:
    boost::shared_ptr<component::Project> m_pProject;
    // Display flags to put back, by component.
    std::vector<std::pair<component::ComponentId, int>> m_flags;
    std::vector<component::ComponentId> m_selected;
};

}  // namespace client
