// The project-pointer-changed signal behind the host exports declared in
// Client/PluginInterface.h. Firing it and connecting to it are matters of
// the UI thread.
#pragma once

#include "Client/PluginInterface.h"

#include <boost/signals2/signal.hpp>

class CORVANE_HOST_API ProjectPtrChangedSignal
    : public boost::signals2::signal<void(boost::shared_ptr<component::Project> const&)> {
public:
    ~ProjectPtrChangedSignal() override;
};

// Fires the signal; for the application and the document.
void fireProjectPtrChanged(boost::shared_ptr<component::Project> const& project);
