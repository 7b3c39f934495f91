// CorvaneUpgrader: converts the older project archive at the path given as
// the only argument, in place, into the portable archive of the main
// program. It shows and writes nothing else; see upgradeProjectFile for the
// exit code. With any other number of arguments nothing is touched.
#include "Upgrader/Conversion.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 0;
    return upgrader::upgradeProjectFile(argv[1]);
}
