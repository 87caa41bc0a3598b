#pragma once

#include "base/errors.h"

// The code an operation raised, or 0 when it raised nothing.
template <typename Operation>
int codeOf(Operation&& operation)
{
    try {
        operation();
    } catch (const Oerr::Exception& error) {
        return error.code();
    }
    return 0;
}
