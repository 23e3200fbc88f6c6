/*
 * Hands the command line to RunIonLog and returns its exit code.
 */
#include "app/ui/program.h"

int main(int argc, char** argv) { return ionlog::RunIonLog(argc, argv); }
