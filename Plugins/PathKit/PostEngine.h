// The post engine: writes the NC text of operations through a post
// definition. Works on plain inputs (an operation's parameter set, its
// records and its transform) so it runs without a project; PostProcess.h
// gathers those inputs from operation components.
#pragma once

#include "Common/Util/Params.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/PostTemplate.h"
#include "Plugins/PathKit/TableTiltKinematics.h"

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace pathkit {

// Names of the "Post" parameter set that a run reads.
extern char const* const postStartMacroParam;     // "Start Macro"
extern char const* const postOutputFilenameParam; // "Output Filename"

// Flags of one operation within a run.
enum PostOperationFlag {
    postFirstOperation = 1,
    postToolChange = 2,
    postNoToolChange = 4,
    postLastOperation = 8
};

// What the engine needs of one operation.
struct PostOperationInput {
    util::Parameterized params;
    boost::shared_ptr<exchange::ToolpathRecords const> records;
    // From toolpath coordinates to output coordinates.
    geom::Transform transform;
};

// The rotary axes of a run whose definition names a machine ("kinematics"
// in its variables): where the table stands, carried from one operation to
// the next so C unwinds across the whole program.
struct PostRotaryState {
    TableTiltMachine machine;
    // How far the tip may stray from a move along the part while the table
    // turns (linearizeRotary; 0 writes each move as one line).
    double tolerance = 0;
    TableTiltAngles angles;
    // The last written position: program tip and the words of the move.
    bool placed = false;
    geom::PointNd<3> tip;
    TableTiltAngles writtenAngles;
    std::string words;
};

// The machine a definition names, read from its variables: kinematics
// "tableAC" with aAxisY, aAxisZ, cAxisX, cAxisY, aMinimum and aMaximum
// (defaults of TableTiltMachine for those absent). False when it names
// none; raises PostError for another kinematics or values that cannot be.
bool readRotaryMachine(PostData const& data, TableTiltMachine* machine);

// The state of one operation's output: the run's data and stream, the end
// point of the last positioned record (toolpath coordinates) and the flags.
class PostProcessingVisitor : public PostOutput {
public:
    PostProcessingVisitor(PostData& data, std::ostream& out, int flags);

    int flags() const { return m_flags; }
    geom::PointNd<3> const& lastPosition() const { return m_lastPosition; }

    // Sets the record's variables and writes the section of its kind. A
    // spindle speed the operation already commanded is not written again; a
    // custom record holding a "dwell" value (seconds) sets dwell and writes
    // the "dwell" section. With rotary axes, a tool-axis record sets A and
    // C, a move writes the machine position with A and C and, for a feed
    // move, inverseFeed (1 / minutes, the move's length along the part at
    // F), in as many lines as keep the tip within the rotary tolerance of
    // the move while the table turns; a feed line whose words repeat the
    // last written ones is left out.
    void handle(exchange::ToolpathRecord const& record);
    // Rotary axes for this operation, from its vertical (the transform's
    // Z); call before beginOperation.
    void setRotary(PostRotaryState* rotary);
    // Writes the named template when the definition has it.
    void writeSection(std::string const& name);

    // The sections around an operation, modal texts emptied around each.
    void beginOperation();
    void endOperation();

private:
    template <int Clockwise>
    void handleArc(exchange::Arc<Clockwise> const& arc);
    void handleMove(geom::PointNd<3> const& endPt, char const* section);
    // Remembers the speed when the section just written commanded it.
    void noteSpindleSpeed();
    void setToolAxis(geom::VecNd<3> const& axis);
    void handleRotaryMove(geom::PointNd<3> const& endPt, bool feed);
    void writeRotaryStep(geom::PointNd<3> const& programTip, TableTiltAngles const& angles, bool feed);

    geom::PointNd<3> m_lastPosition;
    int m_flags;
    // The speed last commanded in this operation, when any was.
    bool m_spindleWritten = false;
    int m_spindleSpeed = 0;
    PostRotaryState* m_pRotary = nullptr;
};

// "BALLMILL", "ENDMILL" or "BULLMILL" from diameter and corner radius.
std::string toolDescription(double diameter, double cornerRadius);

// Variables of the project file: filePath, fileName (no folder, no
// extension) and fileDirectory.
void setFileVariables(PostData& data, std::string const& documentPath);

// The real value of a variable; 0 when absent or not a real (an integer
// counts as 0, as a definition's "linearizeArc = 1" switches nothing on).
double realVariableOrZero(PostData const& data, std::string const& name);

// First and last end point of a positioned record; false when none.
bool firstPosition(exchange::ToolpathRecords const& records, geom::PointNd<3>* position);
bool lastPosition(exchange::ToolpathRecords const& records, geom::PointNd<3>* position);

// Replaces arcs by linear moves within the chordal tolerance: arcTolerance
// for planar arcs, helixTolerance for arcs whose end z differs from the
// start z by more than 1e-5; a zero tolerance keeps those arcs. start is
// where the toolpath begins. Arcs without a sweep are kept.
exchange::ToolpathRecords linearizeArcs(exchange::ToolpathRecords const& records, geom::PointNd<3> const& start,
                                        double arcTolerance, double helixTolerance);

// Sets the per-operation variables, from toolNumber to angle. Raises the
// parameter set's failure when a required parameter is absent.
void setOperationVariables(PostData& data, util::Parameterized const& postParams, PostOperationInput const& op);

// Flags of operation index i of ops; the template table decides whether a
// repeated tool number counts as no tool change.
int operationFlags(std::vector<PostOperationInput> const& ops, std::size_t i, PostData const& data);

// A whole run into out. Nothing is written for an empty list. Raises
// PostError for a definition that cannot be read, that lacks the section of
// a kind of move the records hold, or whose linearizeArc or linearizeHelix
// is negative or would make absurdly many moves (all before the first line),
// for a sequence number that is no real, a work offset LinuxCNC does not
// know, rotary axes with arcs kept (linearizeArc or linearizeHelix 0) or a
// negative linearizeRotary, a tool axis beyond the machine's A travel, a
// value that is no finite number or a text that would change the program
// beyond its word; and the parameter set's failure for missing parameters.
// Lines written before stay in the stream.
void postProcessOperations(util::Parameterized const& postParams, std::vector<PostOperationInput> const& ops,
                           std::ostream& out, std::map<std::string, std::string> const& extraVariables,
                           std::string const& documentPath);

// The output file name a definition proposes for the current one
// (outputDirectory, outputName, outputExtension, each falling back to the
// part of currentOutput). A definition that cannot be read proposes the
// current name.
std::string proposeOutputFilename(std::string const& definitionPath, std::string const& currentOutput,
                                  std::string const& documentPath);

}  // namespace pathkit
