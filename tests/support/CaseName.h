#pragma once

#include <cctype>
#include <string>

// A table case's name as a test name: letters and digits, the rest as underscores.
inline std::string CaseName(const char* name)
{
    std::string s = name;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
}
