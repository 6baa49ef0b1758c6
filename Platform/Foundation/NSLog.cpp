/*
 * Formats printf-style arguments into a string sized by a first measuring pass, which is either
 * returned or written to standard error as a line.
 */
#include "Foundation/NSLog.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

std::string vformat(const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the string's own terminator: "%d" with 42 gives length 2 and a 3-byte
    // limit.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

std::string NSStringWithFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

void NSLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = vformat(format, args);
    va_end(args);
    line.push_back('\n');
    // One write per line: the scan's thread and the main thread both log.
    const char* data = line.data();
    size_t left = line.size();
    // A short write resumes where it stopped; an error drops the rest.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}
