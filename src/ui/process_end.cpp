/*
 * Flushes the C output streams first, because _Exit may discard buffered output.
 */
#include "ui/process_end.h"

#include <cstdio>
#include <cstdlib>

namespace skorvane {

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace skorvane
