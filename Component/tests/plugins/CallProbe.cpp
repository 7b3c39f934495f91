// Test plug-in for the calls by name: exports that answer from their
// arguments, and one that throws.
#include "Component/Project.h"

#include <stdexcept>

extern "C" int probeOne(int* argument) { return *argument + 1; }

extern "C" int probeTwo(int* first, int* second) { return *first * 100 + *second; }

// The conventional form: the project's pointer and a request record; answers
// with the project's component count and stores it in the request too.
extern "C" int countComponents(boost::shared_ptr<component::Project> const* project,
                               boost::shared_ptr<void> const* request)
{
    int count = (*project)->getNumComponents();
    *boost::static_pointer_cast<int>(*request) = count;
    return count;
}

extern "C" int probeThrow(void*, void*) { throw std::runtime_error("probe failed"); }
