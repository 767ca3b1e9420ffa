#pragma once

namespace tsl {

// The process entry: assembles the host and runs it; returns the exit code.
int process_entry(int argc, char** argv);

}  // namespace tsl
