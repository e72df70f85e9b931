/*
 * Passes the untouched arguments and the address of Orvane::Program::Main to RunProcessEntry.
 */
#include "app/program.h"
#include "platform/process_entry.h"

int main(int argc, char** argv) { Orvane::Platform::RunProcessEntry(argc, argv, &Orvane::Program::Main); }
