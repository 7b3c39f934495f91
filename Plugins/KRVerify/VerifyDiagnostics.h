// The simulation kernel's start for a new simulation state, and what the
// kernel reports while it cuts: collisions and gouges pause the run and are
// shown in the status bar; the regression run reads what was found.
#pragma once

#include "Platform/SimKit/Simulation.h"

#include <array>
#include <functional>
#include <vector>

namespace krverify {

// Kinds of bodies in the collision messages.
enum BodyKind { kBodyStock = 1, kBodyFixture = 2, kBodyTarget = 3, kBodyTool = 4, kBodyHolder = 5 };
// The kind of a kernel body: the shank counts with the holder (the part of
// the tool above its flutes that must not touch anything).
int bodyKind(simkit::Body body);

// Starts the simulation kernel for a new state: 0 on success, else the
// failing step's code (bit 2 set), after the "LiInitialise error" box. The
// environment variable CORVANE_SIMKIT_START_FAILURE (any non-empty value)
// or a start hook makes it fail, to exercise the plug-in without a kernel.
int startSimulationKernel();
// The hook replaces the start's own check; an empty one restores it.
void setKernelStartHook(std::function<int()> hook);
const int kKernelStartFailed = 2;

// String number of the message for a collision of two body kinds, in any
// order; the high-speed texts when the state checks at high speed and the
// last feed applied exceeds the operation's.
int collisionMessageId(int a, int b);

// The simulation's reports during a cut (installed by
// MWVerifyState::installSimulation).
void onKernelCollision(simkit::Collision const& collision);
void onKernelGouge(simkit::Gouge const& gouge);

// The gouge points found so far, copied under the lock the reports take
// (the regression run reads them while a worker may add more).
std::vector<std::array<double, 3>> gougePointsSoFar();

}  // namespace krverify
