// The verify bar without a toolkit: the stock cache of the operations
// plug-in cut record by record along one operation after another, shown as
// a height-grid stock, the tool body and the toolpath cut so far. The
// request record (StockVerifyData) holds the scene nodes and the cut's
// position; every control of the bar maps to one call here, and the wx bar
// shows what updateDisplay returns.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/Operations/StockVerifyData.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace component {
class Project;
}

namespace pathkit {

// The operations the bar verifies: the selected ones in identifier order;
// none selected, the first of the project, which becomes the only one
// selected. Empty without an operation.
std::vector<component::ComponentId> collectVerifyOperations(boost::shared_ptr<component::Project> const& project);

// Why the list cannot be verified, as the message shown ("Verification does
// not currently support operations with different coordinate systems...",
// or that a tool-axis record lies in the first 20 records of one); empty
// when it can.
std::string verifyRefusal(boost::shared_ptr<component::Project> const& project,
                          std::vector<component::ComponentId> const& ids);

// The two exports of the operations plug-in the bar calls by name; a test
// may put others in. Their results are not used.
struct StockVerifyCalls {
    std::function<int(boost::shared_ptr<component::Project> const&, boost::shared_ptr<void> const&)> createInitial;
    std::function<int(boost::shared_ptr<component::Project> const&, boost::shared_ptr<void> const&)> update;
};
// The calls into "Corvane3x.dll".
StockVerifyCalls operationsPluginCalls();

struct VerifyControls {
    bool limitMoves = false;
    int maxMoves = 200;
    bool stopOnCollision = true;
    bool stopAtEndOfOperations = false;
};

struct VerifyDisplay {
    int sliderRange = 0;
    int sliderPosition = 0;
    std::string description;
};

class VerifyPlayback {
public:
    static const int initialSpeed = 33;
    static const int timerPeriodBase = 800;

    VerifyPlayback(boost::shared_ptr<component::Project> project, std::vector<component::ComponentId> ids,
                   StockVerifyCalls calls = operationsPluginCalls());

    boost::shared_ptr<StockVerifyData> const& data() const { return m_data; }
    bool isPlaying() const { return m_playing; }
    int speed() const { return m_speed; }
    int timerPeriod() const { return timerPeriodBase / m_speed; }
    // The records of all operations with a toolpath node.
    int totalRecordCount() const;

    // As the bar opens: the scene group under the project component's model
    // node (in the first operation's coordinate system), the operations
    // prepared, the stock made.
    void open();
    void playPause() { m_playing = !m_playing; }
    void pause() { m_playing = false; }
    // A play tick: cuts, shows (*shown), then moves on to the next
    // operation once the current one is cut; false when paused (nothing to
    // show).
    bool tick(VerifyControls const& controls, VerifyDisplay* shown);
    // One more record (past feed-rate records), shown, then on as a tick.
    void stepForward(VerifyControls const& controls, VerifyDisplay* shown);
    // Back to the first operation with a fresh stock.
    void stop();
    // 1 to 100.
    void setSpeed(int speed);
    // The "Show no more than" box was clicked; the controls still hold the
    // state before the click.
    void moveLimitClicked();
    // The check box states take effect at once.
    void setStopFlags(VerifyControls const& controls);

    // Reads the controls and brings the nodes and the texts in line with
    // the cut.
    VerifyDisplay updateDisplay(VerifyControls const& controls);
    // As the bar closes: the scene group removed, the toolpaths drawn whole
    // again, the views told to rebuild the project's drawing.
    void close();

private:
    boost::shared_ptr<graphics::GToolpath> currentNode() const;
    void prepareOperations();
    bool advanceOperation();
    void createInitialStock();
    void cut(int steps);
    void applyLimit();
    void markDirty() const;

    boost::shared_ptr<component::Project> m_project;
    boost::shared_ptr<StockVerifyData> m_data;
    StockVerifyCalls m_calls;
    int m_speed = initialSpeed;
    bool m_playing = false;
    VerifyControls m_controls;
};

}  // namespace pathkit
