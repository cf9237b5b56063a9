// One rule for a parameter type in a normalised signature, shared by moc
// (what it writes into the meta-object) and QObject (what connect() looks
// up), so that the two always agree: "const T&" and a top-level "const T"
// become "T". The caller has already folded the blanks.
#pragma once

#include <string>

inline std::string qSignatureTypeWithoutConst(const std::string &t)
{
    const bool startsWithConst = t.compare(0, 6, "const ") == 0;
    if (startsWithConst && !t.empty() && t[t.size() - 1] == '&')
        return t.substr(6, t.size() - 7);
    if (startsWithConst && t.find('*') == std::string::npos && t.find('&') == std::string::npos)
        return t.substr(6);
    return t;
}
