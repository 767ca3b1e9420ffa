/*
 * Passes the command line and build settings on; the result becomes the exit status.
 */
#include "app/host_main.h"
#include "app_build_settings.h"

int main(int argc, char** argv) { return tsl::process_entry(argc, argv, tsl::kBuildSettings); }
