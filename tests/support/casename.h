#ifndef TEST_SUPPORT_CASENAME_H
#define TEST_SUPPORT_CASENAME_H

#include <cctype>
#include <ostream>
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

// GoogleTest shows the parameter of a failing case through a PrintTo found
// beside the parameter's type, else as raw bytes: a table's case by the
// member that describes it. Used in the namespace of the case's type.
#define PRINT_CASE_BY(Case, member)                                                                \
    void PrintTo(const Case &c, std::ostream *os)                                                  \
    {                                                                                              \
        *os << c.member;                                                                           \
    }

// The usual form: the case is described by its member `name`.
#define PRINT_CASE_BY_NAME(Case) PRINT_CASE_BY(Case, name)

#endif
