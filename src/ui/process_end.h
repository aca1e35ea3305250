// How the process ends once its window has closed.
#pragma once

namespace skorvane {

// Ends the process with `code` at once. Workers may still be inside a request:
// no destructor or library clean-up runs under their feet, and nothing waits for
// them.
[[noreturn]] void end_process(int code);

}  // namespace skorvane
