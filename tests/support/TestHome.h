#pragma once
// Temporary folders and application homes for the tests: an environment variable set for a scope,
// a fresh folder removed at the end, and an application home that ORVELO_HOME names while it
// lives, with its picture folder and the photos the project's photo writer makes for it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// Sets an environment variable (or unsets it, given none) for the object's lifetime; the value it
/// had before (or its absence) comes back at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value) const;

    std::string name_;
    std::optional<std::string> old_;
};

/// A fresh folder in the system's temporary folder, named prefix-XXXXXX, removed with everything
/// in it at the end. Throws std::runtime_error when none can be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvelo");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The path of an entry of the folder, as text.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    /// Leaves the folder and what it holds in place at the end (for a look after a failure).
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

/// A fresh application home: a temporary folder that ORVELO_HOME names for the object's lifetime
/// (the old value restored at the end), removed with everything in it at the end.
class TestHome {
public:
    /// The folders the home starts with.
    enum class Folders {
        None, ///< the home alone: Documents and the picture folder are the test's to make
        Pictures, ///< Documents/pictures
        PicturesAndThumbnails, ///< Documents/pictures and its thumbnail folder .MISC
    };

    /// The date and time writeGeotaggedPhoto's photos carry (tag 306, stored with one NUL).
    static inline const std::string kPhotoDateTime = "2009:06:15 12:00:00";

    explicit TestHome(const std::string& prefix = "orvelo-home", Folders folders = Folders::Pictures);

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path documents() const { return path() / "Documents"; }
    std::filesystem::path pictures() const { return documents() / "pictures"; }
    std::filesystem::path thumbnails() const { return pictures() / ".MISC"; }
    /// Where the scan says a photo's thumbnail is: in .MISC, with every "JPG" of the name as "THM".
    std::filesystem::path thumbnail(const std::string& photoName) const;

    /// Makes Documents/pictures (what is missing of it) as plain folders.
    void makePictures() const;

    /// Writes the bytes to the picture folder's file of that name, replacing it.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    /// Writes the bytes as the photo's thumbnail (see thumbnail()), replacing it.
    void writeThumbnail(const std::string& photoName, const std::vector<uint8_t>& bytes) const;
    /// A 32 by 24 photo taken at kPhotoDateTime and the position, in Intel byte order, its pixels
    /// from the seed, as the picture folder's file of that name.
    void writeGeotaggedPhoto(const std::string& name, double latitude, double longitude, uint32_t seed = 1) const;

private:
    TempFolder folder_;
    ScopedEnvironment home_;
};
