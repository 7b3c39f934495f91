// The modal "Import XML File" dialog with which the plug-in asks for the
// files it reads: pre-drilled holes, jobs and toolpaths. Header free of wx.
#pragma once

namespace operations {

// When a wx GUI application runs, makes the dialog the plug-in's XML file
// asker (setXmlFileAsker); without one (batch runs, tests) nothing changes
// and false is returned.
bool installXmlFileDialog();

}  // namespace operations
