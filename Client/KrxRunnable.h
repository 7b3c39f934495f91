// A unit of work handed to the UI thread (runOnUIThread). Always held by
// boost::shared_ptr; run() must not let an exception escape.
#pragma once

#include "Client/HostApi.h"

class CORVANE_HOST_API KrxRunnable {
public:
    virtual void run() = 0;
    virtual ~KrxRunnable();
};
