/*
 * Runs three developer commands straight on a project or on the process, without opening a window.
 * The first two walk the project's components and pick theirs by dynamic cast, so components of
 * other types are passed over. Marking operations clean changes the project inside a transaction;
 * the DXF export only reads it.
 */
#include "Plugins/Core/DebugCommands.h"

#include "Component/CurveComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "GeomImpl/Tessellate.h"
#include "Plugins/Core/TransactionScope.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <vector>

namespace krxcore {

char const* const markOperationsCleanName = "Mark Operations Clean";

int markOperationsClean(boost::shared_ptr<component::Project> const& project)
{
    TransactionScope transaction(project, markOperationsCleanName);
    int changed = 0;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(it->second);
        if (!operation || !operation->needsRegen())
            continue;
        // Runs before the flag changes, while the operation still has its old state.
        project->preTouchComponent(operation);
        operation->setNeedsRegen(false);
        operation->buildModelGNode();
        ++changed;
    }
    if (changed)
        transaction.commit();
    return changed;
}

bool writeCurvesDxf(boost::shared_ptr<component::Project> const& project, std::string const& path,
                    std::string* error)
{
    std::vector<boost::shared_ptr<geom::ParametricCurve<3> const>> curves;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(it->second))
            if (curve->getCurve())
                curves.push_back(curve->getCurve());
    if (curves.empty())
        return false;

    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        *error = "Cannot write the file \"" + path + "\": " + std::strerror(errno) + ".";
        return false;
    }
    // DXF numbers need a point as the decimal mark and no digit grouping, whatever locale the
    // program runs under.
    out.imbue(std::locale::classic());
    out.precision(12);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (auto const& curve : curves) {
        std::vector<geom::PointNd<3>> points;
        geom::tessellate(*curve, 1e-3, &points);
        // Starting at 1 joins each point to the one before: 5 points give 4 lines, and 0 or 1
        // points give none.
        for (std::size_t i = 1; i < points.size(); ++i) {
            geom::PointNd<3> const& a = points[i - 1];
            geom::PointNd<3> const& b = points[i];
            out << "0\nLINE\n8\n0\n10\n" << a[0] << "\n20\n" << a[1] << "\n30\n" << a[2] << "\n11\n" << b[0]
                << "\n21\n" << b[1] << "\n31\n" << b[2] << "\n";
        }
    }
    out << "0\nENDSEC\n0\nEOF\n";
    // Closing flushes the buffer, so a late failure such as a full disk shows in the stream state
    // tested next.
    out.close();
    if (!out) {
        *error = "Writing the file \"" + path + "\" failed.";
        return false;
    }
    return true;
}

void setDebugSwitch(char const* name)
{
    ::setenv(name, "1", 1);
}

}  // namespace krxcore
