#include "Foundation/NSFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NSFileManager& NSFileManager::defaultManager()
{
    // Never destroyed: threads that outlive main's return may still ask it.
    static NSFileManager* const manager = new NSFileManager;
    return *manager;
}

std::optional<std::vector<std::string>> NSFileManager::directoryContentsAtPath(const std::string& path) const
{
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    bool failed = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            failed = errno != 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    if (failed)
        return std::nullopt; // half a listing would be a different folder
    // std::string orders by unsigned bytes, which is the order wanted.
    std::sort(names.begin(), names.end());
    return names;
}

bool NSFileManager::isListableDirectoryAtPath(const std::string& path) const
{
    // The open that opendir makes, without the entry buffer it allocates.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool NSFileManager::createSymbolicLinkAtPath(const std::string& path, const std::string& target) const
{
    return ::symlink(target.c_str(), path.c_str()) == 0;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) const
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}
