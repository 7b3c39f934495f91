// The options of one kind of CAD import (one record for IGES, one for STEP)
// and the page logic of the dialog that edits them, free of any toolkit: the
// wx dialog only maps its controls to these fields and calls the handlers.
#pragma once

#include <string>

namespace shapebridge {

class IgesImportDialog {
public:
    static const char* const caption;              // "IGES/STEP Import"
    static const char* const invalidAngleMessage;  // "Invalid angular tolerance. ..."
    static constexpr double minAngularTolerance = 3.0;
    static constexpr double maxAngularTolerance = 30.0;

    // Defaults of the unit system the host is in now.
    IgesImportDialog();
    // Defaults of the given unit system.
    explicit IgesImportDialog(bool metric);

    static double defaultMeshTolerance(bool metric) { return metric ? 0.02 : 0.001; }

    // (1 metric, 25.4 inch) x max(m_meshTolerance, 0.00001).
    void recomputeMeshToleranceMM();
    // Before the dialog is shown: a change of unit system since the record
    // was last set resets the meshing tolerance to the new system's default.
    void followUnitSystem(bool metric);

    // The angle edit is enabled exactly when the angle is not automatic.
    bool isAngularToleranceEnabled() const { return m_automaticAngle == 0; }
    // The angle edit lost the focus: the message to show when the value is
    // outside 3..30 degrees, empty otherwise.
    std::string checkAngularTolerance() const;
    // The angle the meshing uses, in degrees: clamped to 3..30.
    double getUsedAngularTolerance() const;

    double m_meshTolerance;
    double m_meshToleranceMM;
    double m_angularTolerance = 15.0;
    bool m_unitsMetric;
    int m_importCurves = 1;
    int m_importSurfaces = 1;
    int m_sewAfterImport = 0;
    int m_automaticAngle = 1;
};

// The plug-in's two records, defined with its exports; made on first use
// (after the host's settings exist) and kept while the module is loaded.
IgesImportDialog& igesImportOptions();
IgesImportDialog& stepImportOptions();

}  // namespace shapebridge
