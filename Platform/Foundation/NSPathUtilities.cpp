/*
 * Joins, splits and rewrites slash-separated paths as plain text, and derives the application's
 * home and Documents folders from the environment. A folder lookup goes from
 * NSSearchPathForDirectoriesInDomains through NSHomeDirectory to the environment variables, and it
 * alone creates folders. Paths are joined by stringByAppendingPathComponent, whose slash handling
 * the other functions lean on. The only state kept between calls is the last Documents path
 * handled, guarded by a lock.
 */
#include "Foundation/NSPathUtilities.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string environmentValue(const char* name)
{
    // An unset variable gives a null pointer, which becomes "", so callers treat unset and empty
    // alike.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The user's own home: $HOME, else the password database's entry.
std::string userHomeDirectory()
{
    std::string home = environmentValue("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit, hence the fallback size. The strings in entry
    // point into this buffer, so it must live until pw_dir has been copied into the result.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    struct passwd entry { };
    struct passwd* found = nullptr;
    // A user without an entry is no error: the call returns 0 and leaves found null, so both are
    // tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Makes the folder and its missing parents; a failure shows later, when the folder is used.
void makeFolders(const std::string& path)
{
    if (path.empty() || ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return;
    if (errno != ENOENT)
        return;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    // With only "/x" present, "/x/y/z" first fails with ENOENT, this call makes "/x/y", and the
    // second mkdir then succeeds.
    makeFolders(path.substr(0, slash));
    ::mkdir(path.c_str(), 0755);
}

} // namespace

std::string NSHomeDirectory()
{
    // This value is the home itself: no "Orvelo" is appended, unlike the two cases below.
    if (std::string home = environmentValue("ORVELO_HOME"); !home.empty())
        return stringByExpandingTildeInPath(home);
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    if (std::string data = environmentValue("XDG_DATA_HOME"); hasPrefix(data, "/"))
        return stringByAppendingPathComponent(data, "Orvelo");
    return stringByAppendingPathComponent(
        stringByAppendingPathComponent(userHomeDirectory(), ".local/share"), "Orvelo");
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, bool expandTilde)
{
    if (directory != NSDocumentDirectory || (domainMask & NSUserDomainMask) == 0)
        return {};
    std::string documents = stringByAppendingPathComponent(NSHomeDirectory(), "Documents");
    {
        // As installing an application makes its folders once, they are made once for each home
        // the process is given, not on every lookup: callers look the folder up once per file
        // they touch, and a mkdir per lookup would cost as much as the file's own open.
        static std::mutex lock;
        static std::string made;
        std::lock_guard guard(lock);
        if (documents != made) {
            makeFolders(documents);
            made = documents;
        }
    }
    if (!expandTilde) {
        const std::string home = userHomeDirectory();
        // The character after the prefix must be a slash, or a home of "/home/al" would turn
        // "/home/alan/Documents" into "~an/Documents".
        if (home != "/" && hasPrefix(documents, home)
            && (documents.size() == home.size() || documents[home.size()] == '/'))
            documents = "~" + documents.substr(home.size());
    }
    return { documents };
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component)
{
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    std::string joined(path);
    // Stopping at one character keeps the root: "/" plus "a" gives "/a", as the next test adds no
    // second slash.
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    if (!joined.empty() && joined.back() != '/' && !component.empty())
        joined.push_back('/');
    joined.append(component);
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    return joined;
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path)
{
    const std::string last = lastPathComponent(path);
    const size_t dot = last.find_last_of('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string stringByExpandingTildeInPath(std::string_view path)
{
    // "~bob/x" is left alone. For "~/a" the remainder is "/a", whose leading slash the join
    // strips.
    if (path == "~" || hasPrefix(path, "~/"))
        return stringByAppendingPathComponent(userHomeDirectory(), path.substr(1));
    return std::string(path);
}

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    // substr clamps its length, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string stringByReplacingOccurrencesOfString(
    std::string_view text, std::string_view target, std::string_view replacement)
{
    // An empty target would be found at from without ever moving it on, and the loop would not
    // end.
    if (target.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(target); at != std::string_view::npos; at = text.find(target, from)) {
        result.append(text.substr(from, at - from));
        result.append(replacement);
        // The search resumes behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "b" gives "ba".
        from = at + target.size();
    }
    result.append(text.substr(from));
    return result;
}
