/*
 * Sets up scratch folders and environment variables for the life of an object and undoes them in
 * its destructor. TestHome joins the two: it makes its folder first, then points ORVELO_HOME at
 * it, and its writers resolve names below that folder. Nested settings of one variable must end in
 * the reverse order of their making, or an outdated value comes back.
 */
#include "TestHome.h"

#include "photowriter/PhotoWriter.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name))
{
    // Copied into a string because a later setenv may change what getenv points to; an unset
    // variable leaves old_ empty, so the destructor unsets it again.
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    apply(value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    apply(old_);
}

void ScopedEnvironment::apply(const std::optional<std::string>& value) const
{
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen characters over the X's in place, so pattern holds the real path
    // only after it succeeds.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder for " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    if (kept_)
        return;
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

TestHome::TestHome(const std::string& prefix, Folders folders)
    : folder_(prefix)
    , home_("ORVELO_HOME", folder_.path().string())
{
    switch (folders) {
    case Folders::None:
        break;
    case Folders::Pictures:
        makePictures();
        break;
    case Folders::PicturesAndThumbnails:
        fs::create_directories(thumbnails());
        break;
    }
}

fs::path TestHome::thumbnail(const std::string& photoName) const
{
    std::string name = photoName;
    // The search resumes after each replacement, so JPG_1.JPG becomes THM_1.THM.
    for (size_t at = name.find("JPG"); at != std::string::npos; at = name.find("JPG", at + 3))
        name.replace(at, 3, "THM");
    return thumbnails() / name;
}

void TestHome::makePictures() const
{
    fs::create_directories(pictures());
}

void TestHome::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    photowriter::writeFile((pictures() / name).string(), bytes);
}

void TestHome::writeThumbnail(const std::string& photoName, const std::vector<uint8_t>& bytes) const
{
    photowriter::writeFile(thumbnail(photoName).string(), bytes);
}

void TestHome::writeGeotaggedPhoto(const std::string& name, double latitude, double longitude, uint32_t seed) const
{
    write(name,
        photowriter::geotaggedPhoto(32, 24, latitude, longitude, kPhotoDateTime, photowriter::ByteOrder::Intel, seed));
}
