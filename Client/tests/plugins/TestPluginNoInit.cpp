// A library without onInitCustomPlugin: loaded and recorded, told of the
// document's close all the same.
#include "TestPluginSupport.h"
