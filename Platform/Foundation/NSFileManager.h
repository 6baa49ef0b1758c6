#pragma once
// The file system, as the application asks about it.
//
// One shared manager, reached through defaultManager(); it holds no state, so it may be used from
// any thread, and callers use it without owning it.

#include "Foundation/NSObject.h"

#include <optional>
#include <string>
#include <vector>

class NSFileManager : public NSObject {
public:
    /// The one shared manager; it lives as long as the program.
    static NSFileManager& defaultManager();

    /// The names of all entries directly in the folder at path (not "." and ".."; hidden entries
    /// and folders included), sorted by the names' bytes, as the phone's file system lists them,
    /// so that a listing is the same on every file system. Empty for an empty folder; none when
    /// path cannot be listed as a folder (missing, not a folder, no permission). A symbolic link
    /// to a folder lists as that folder.
    std::optional<std::vector<std::string>> directoryContentsAtPath(const std::string& path) const;

    /// Whether directoryContentsAtPath would give a listing, without reading a single entry: it
    /// opens the folder and closes it again, so asking costs the same for a folder of ten
    /// entries as for one of ten thousand.
    bool isListableDirectoryAtPath(const std::string& path) const;

    /// Makes a symbolic link at path whose content is target (which need not exist); false when
    /// the link cannot be made, as when something already stands at path.
    bool createSymbolicLinkAtPath(const std::string& path, const std::string& target) const;

    /// Whether something, file or folder, stands at path; symbolic links are followed, so a link
    /// whose target is missing is nothing.
    bool fileExistsAtPath(const std::string& path) const;
};
