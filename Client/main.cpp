/*
 * Passes the command line to runCorvaneUniversal and returns its exit code.
 */
#include "Client/ProgramMain.h"

int main(int argc, char** argv) { return client::runCorvaneUniversal(argc, argv); }
