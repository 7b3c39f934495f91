/*
 * Fills in and checks the import options. The mesh tolerance is kept in the current unit system
 * beside a millimetre copy, which goes stale when the fields are written directly, so
 * recomputeMeshToleranceMM must run before the copy is read.
 */
#include "Plugins/ShapeBridge/IgesImportDialog.h"

#include "Component/UnitSystem.h"

#include <algorithm>

namespace shapebridge {

const char* const IgesImportDialog::caption = "IGES/STEP Import";
const char* const IgesImportDialog::invalidAngleMessage = "Invalid angular tolerance. It should be 3..30 degrees.";

IgesImportDialog::IgesImportDialog() : IgesImportDialog(component::isMetricUnits()) {}

IgesImportDialog::IgesImportDialog(bool metric)
    : m_meshTolerance(defaultMeshTolerance(metric)), m_meshToleranceMM(0), m_unitsMetric(metric)
{
    recomputeMeshToleranceMM();
}

void IgesImportDialog::recomputeMeshToleranceMM()
{
    // The floor applies before the unit factor: a tolerance of 0 gives 0.00001 mm in metric but
    // 0.000254 mm in inches.
    m_meshToleranceMM = (m_unitsMetric ? 1.0 : 25.4) * std::max(m_meshTolerance, 0.00001);
}

void IgesImportDialog::followUnitSystem(bool metric)
{
    // Without this return, an edited tolerance would be lost even though the units had not
    // changed.
    if (metric == m_unitsMetric)
        return;
    m_unitsMetric = metric;
    m_meshTolerance = defaultMeshTolerance(metric);
    recomputeMeshToleranceMM();
}

std::string IgesImportDialog::checkAngularTolerance() const
{
    if (m_angularTolerance < minAngularTolerance || m_angularTolerance > maxAngularTolerance)
        return invalidAngleMessage;
    return std::string();
}

double IgesImportDialog::getUsedAngularTolerance() const
{
    // A value outside the range only draws the message when typed; the
    // meshing never runs with it (a NaN takes the default).
    if (!(m_angularTolerance == m_angularTolerance))
        return 15.0;
    // 1 becomes 3 and 45 becomes 30; the stored angle stays as entered.
    return std::min(maxAngularTolerance, std::max(minAngularTolerance, m_angularTolerance));
}

}  // namespace shapebridge
