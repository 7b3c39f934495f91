// What the project document needs of the program around it, as small
// interfaces with headless defaults (its messages go to the process's
// MessageSink): the document does its work (project,
// file, upgrade hand-over, signals) with no window, and the wx program binds
// these to its frame, view and dialogs.
#pragma once

#include "Component/ComponentId.h"

#include <string>
#include <vector>

namespace client {

// One view of the document (the 3-D view).
class DocumentView {
public:
    virtual ~DocumentView() = default;
    // Drops the display data of the project about to be replaced.
    virtual void clearGraphics() {}
    virtual void setViewerId(component::ComponentId /*viewerId*/) {}
    // 0 after New and edits, 1 after a read.
    virtual void updateView(int /*hint*/) {}
    // The top view, fitted to the project.
    virtual void setInitialTransformation() {}
    // Renders the project into *rgb: size rows, bottom row first, each of
    // size pixels left to right as red, green, blue. False when no
    // off-screen rendering is available; the file then holds no thumbnail.
    virtual bool renderThumbnail(int /*size*/, std::vector<unsigned char>* /*rgb*/) { return false; }
};

// The frame and application side.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // Status prompt and greyed menu while the upgrader runs; end is called on
    // every path out.
    virtual void beginUpgradePrompt() {}
    virtual void endUpgradePrompt() {}
    // Called about every 20 ms while waiting for the upgrader, so that the
    // GUI keeps handling its events.
    virtual void dispatchPendingEvents() {}
    // The save dialog: true and *path set when the user chose a file.
    virtual bool promptProjectFileName(std::string* /*path*/) { return false; }
    // False while an editor has disabled the program's commands.
    virtual bool areCommandsEnabled() const { return true; }
    // The document closes: the plug-ins' registrations are unloaded.
    virtual void onDocumentClosing() {}
};

}  // namespace client
