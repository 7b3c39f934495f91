// Shared set-up of the CAD plug-in's tests: the Debian test files, a
// project in a chosen unit system, and the components of a kind in it.
#pragma once

#include "Component/Project.h"
#include "Component/UnitSystem.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace shapebridge {
namespace test {

inline std::string occtData(std::string const& name)
{
    return std::string(OCCT_DATA_DIR) + "/" + name;
}

// Every test starts in the unit system it names and leaves metric behind.
struct UnitScope {
    explicit UnitScope(bool metric) { component::setMetricUnits(metric); }
    ~UnitScope() { component::setMetricUnits(true); }
};

template <class T>
std::vector<boost::shared_ptr<T>> componentsOf(component::Project const& project)
{
    std::vector<boost::shared_ptr<T>> found;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it)
        if (boost::shared_ptr<T> c = boost::dynamic_pointer_cast<T>(it->second))
            found.push_back(c);
    return found;
}

// The processes this one has started that have not been waited for.
inline std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces.
        std::size_t const close = text.rfind(')');
        char state = 0;
        long parent = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2
            && parent == long(getpid()) && state != 'Z')
            found.push_back(pid_t(std::stol(entry.path().filename().string())));
    }
    return found;
}

// The same once at most count are left: a reader that has answered its
// import ends on its own, a moment after the import.
inline std::vector<pid_t> childProcessesOnceEnded(std::size_t count)
{
    std::vector<pid_t> found = childProcesses();
    for (int i = 0; i < 500 && found.size() > count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        found = childProcesses();
    }
    return found;
}

}  // namespace test
}  // namespace shapebridge
