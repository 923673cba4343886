#pragma once

#include "platform/core/Exception.h"

#include <functional>

// The code of the file error an action raises; 0 for none.
inline int ErrorCodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& error) {
        return error.ErrorCode();
    }
    return 0;
}
