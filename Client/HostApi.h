// Visibility of what the program library shares with the plug-ins. Classes
// with virtual functions that plug-ins derive from or call keep their
// vtable and type information in the library alone (out-of-line
// destructor), so that each type exists once per process even in plug-ins
// built with hidden visibility.
#pragma once

#define CORVANE_HOST_API __attribute__((visibility("default")))
