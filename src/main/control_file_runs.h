#pragma once
// The runs of the program: one complete, independent model run per control file on
// the command line, in the order given.

#include <functional>
#include <memory>

class ModellApplication;

// Builds the application of one run for the control file argv[index]. The program
// builds a ModellApplication; a test may build one that is interrupted as it runs.
using ApplicationMaker = std::function<std::unique_ptr<ModellApplication>(int argc, char** argv, int index)>;

// Builds, runs, cleans up and deletes one application per control file
// argv[1..argc - 1] (with none, the one application that prints the usage), each
// current for the interrupt handler while it lives and with the handler installed
// for its run. Prints "exitcode " and the result of the last run and returns it.
// An error code thrown anywhere ends the runs: the program is reported aborted with
// the code, which is returned; later control files are not run. start, when given,
// sets the program up before the first run (the thread count) and fails the same way.
int RunControlFiles(int argc, char** argv, const ApplicationMaker& make, const std::function<void()>& start = {});
