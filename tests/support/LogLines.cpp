/*
 * Picks the lines of a text that begin with a prefix; rfind limited to position 0 compares only
 * each line's start.
 */
#include "LogLines.h"

#include <sstream>

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}
