#ifndef TEST_SUPPORT_FILECONTENT_H
#define TEST_SUPPORT_FILECONTENT_H

#include <fstream>
#include <iterator>
#include <string>

// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content, making the file if needed.
inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

#endif
