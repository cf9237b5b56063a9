#ifndef TEST_SUPPORT_CASENAME_H
#define TEST_SUPPORT_CASENAME_H

#include <cctype>
#include <string>

// A parameterised case's readable description as a test name: GoogleTest
// takes letters, digits and underscores only.
inline std::string caseName(const std::string &description)
{
    std::string name;
    for (char c : description)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

#endif
