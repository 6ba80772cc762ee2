// Precondition checks of the library. A unit defines KX_UNIT (its own name) before
// including this header. A failed check reports "unit:line" through the line printer and
// makes the operation return its failure value, 0 or a null pointer, at once.
#ifndef INSIST_H
#define INSIST_H

#include "kx_Component.h"

#define insist_report() kx_Component::printInsist("%s:%d", KX_UNIT, __LINE__)

#define insist(condition)        \
    do {                         \
        if (!(condition)) {      \
            insist_report();     \
            return 0;            \
        }                        \
    } while (0)

#endif
