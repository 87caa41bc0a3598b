#pragma once

#include <sstream>
#include <string>
#include <vector>

// A fuzzer's bytes as the lines a reader of stored or received text takes.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
