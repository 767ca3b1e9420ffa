#include "app/host_main.h"

int main(int argc, char** argv) { return tsl::process_entry(argc, argv); }
