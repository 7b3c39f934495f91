// The backplot bar without a toolkit: the playback position lives in the
// operation's toolpath node (records first to end - 1 drawn), and every
// control of the bar maps to one call here. The wx bar reads its controls,
// calls these and shows what updateDisplay returns.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Component;
class Project;
}  // namespace component
namespace exchange {
struct ToolpathRecords;
}
namespace graphics {
class Drawer;
class GNodeVec;
class GToolpath;
}  // namespace graphics

namespace pathkit {

// What the bar plays: the operation's node in the project's first viewer
// (child 0 its toolpath, child 1 the tool body once added) and that
// viewer's drawer.
struct BackplotTarget {
    boost::shared_ptr<graphics::Drawer> drawer;
    boost::shared_ptr<graphics::GNodeVec> operationNode;
    component::ComponentId operationId;
    component::ComponentId viewerId;
};

// The operation to play: the selected one (the first when several are,
// which then becomes the only one selected), else the first of the project,
// which becomes selected. False, with nothing to play, without an
// operation, a viewer, a toolpath node or a record.
bool findBackplotTarget(boost::shared_ptr<component::Project> const& project, BackplotTarget* target);

// Gives the operation its full drawing back (the tool body goes with the
// rebuilt node), keeps it selected if it was, leaves it opaque and marks it
// for redrawing. Nothing when the operation is gone.
void restoreAfterBackplot(boost::shared_ptr<component::Project> const& project, BackplotTarget const& target);

// The controls the bar reads before each display update.
struct BackplotControls {
    bool limitMoves = false;
    int maxMoves = 200;
    bool showTool = true;
};

// What the bar shows after a display update.
struct BackplotDisplay {
    int sliderPosition = 0;
    // The record described, end - 1 (-1 when nothing is drawn).
    int current = -1;
    std::string description;
    geom::PointNd<3> toolPosition;
    geom::VecNd<3> toolAxis;
};

class BackplotPlayback {
public:
    static const int initialSpeed = 33;
    static const int timerPeriodBase = 800;

    // tool may be empty (no body to place).
    BackplotPlayback(boost::shared_ptr<graphics::GToolpath> toolpath, boost::shared_ptr<graphics::GNodeVec> tool);

    int recordCount() const;
    boost::shared_ptr<exchange::ToolpathRecords> const& records() const;
    int first() const;
    int end() const;
    bool isPlaying() const { return m_playing; }
    int speed() const { return m_speed; }
    // Milliseconds between play ticks.
    int timerPeriod() const { return timerPeriodBase / m_speed; }

    // Nothing drawn, as the bar opens.
    void open();
    void stop();
    void stepBack();
    void stepForward();
    void playPause() { m_playing = !m_playing; }
    // A play tick; false when paused (nothing to show).
    bool tick();
    void sliderMoved(int position);
    // 1 to 100.
    void setSpeed(int speed);
    // The "Show no more than" box was clicked; the controls still hold the
    // state before the click.
    void moveLimitClicked();

    // Reads the controls and brings the node, the tool and the texts in
    // line with the position.
    BackplotDisplay updateDisplay(BackplotControls const& controls);

private:
    void skipForward();
    void skipBackward();
    void applyLimit();

    boost::shared_ptr<graphics::GToolpath> m_toolpath;
    boost::shared_ptr<graphics::GNodeVec> m_tool;
    int m_speed = initialSpeed;
    bool m_playing = false;
    // As read at the last display update.
    BackplotControls m_controls;
};

}  // namespace pathkit
