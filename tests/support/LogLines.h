#pragma once
// The lines of a captured log.

#include <string>
#include <vector>

/// The lines of the text that start with the prefix, in order, without their line ends.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);
