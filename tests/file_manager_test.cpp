// The file pieces the photo scan stands on: the Documents folder lookup, the file manager, path
// and text operations, file data, and images made from it.

#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "TestHome.h"
#include "UIKit/UIImage.h"
#include "photowriter/PhotoWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder whose owner gets back every permission on it before it is removed with
// everything in it at the end of the test.
class UnlockedTempFolder : public TempFolder {
public:
    UnlockedTempFolder()
        : TempFolder("orvelo-fm")
    {
    }
    // This body runs before the base class removes the folder, so the path is still valid here and
    // the owner can read, write and enter it by the time removal starts. Only the top folder is
    // treated; a test that locks a subfolder has to unlock it itself.
    ~UnlockedTempFolder()
    {
        // The overload taking an error code does not throw, which matters because an exception
        // leaving a destructor ends the whole test program.
        std::error_code ignored;
        // The add option keeps the permission bits that are already set; the default would replace
        // them all.
        fs::permissions(path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
};

// The parent folder must exist already, since a stream does not create one. Existing content is
// replaced, and the temporary stream closes at the end of the statement, so the text is in the
// file when the function returns.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool runningAsRoot()
{
    // File permissions are checked against the effective user, not the one who started the
    // program, hence geteuid rather than getuid.
    return ::geteuid() == 0;
}

} // namespace

// ---- The Documents folder -----------------------------------------------------------------------

TEST(DocumentsFolder, HomeComesFromTheEnvironmentInOrderAndIsMadeWhenMissing)
{
    UnlockedTempFolder temp;
    // One environment and the folder it must lead to. An empty optional means the variable is not
    // set, which is kept apart from a variable set to an empty text.
    struct Case {
        std::optional<std::string> orveloHome;
        std::optional<std::string> xdgDataHome;
        std::string expected;
    };
    // The rows go down the order of precedence. ORVELO_HOME wins even when XDG_DATA_HOME is given
    // and gets only Documents appended, while the two fallbacks get Orvelo/Documents, as they are
    // shared with other programs.
    const std::vector<Case> cases = {
        { temp / "own-home", temp / "xdg", temp / "own-home/Documents" },
        { std::nullopt, temp / "xdg", temp / "xdg/Orvelo/Documents" },
        { "", temp / "xdg", temp / "xdg/Orvelo/Documents" }, // empty is unset
        { std::nullopt, "relative/xdg", temp / "user/.local/share/Orvelo/Documents" }, // relative ignored
        { std::nullopt, std::nullopt, temp / "user/.local/share/Orvelo/Documents" },
    };
    // HOME stays the same for all rows, but only the last two reach it. Being declared after the
    // folder, the override ends before the folder is removed.
    ScopedEnvironment home("HOME", temp / "user");
    for (const Case& c : cases) {
        // Both variables are set or cleared in each round, so values from the shell that runs the
        // tests cannot decide the result. The overrides end with the round and nothing carries
        // over to the next row.
        ScopedEnvironment orvelo("ORVELO_HOME", c.orveloHome);
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        const auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
    }
}

TEST(DocumentsFolder, EveryCallSeesTheCurrentEnvironment)
{
    UnlockedTempFolder temp;
    {
        // The block limits the override to the first lookup. A lookup that remembered its first
        // answer would still give this folder in the next block.
        ScopedEnvironment orvelo("ORVELO_HOME", temp / "first");
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0),
            temp / "first/Documents");
    }
    {
        ScopedEnvironment orvelo("ORVELO_HOME", temp / "second");
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0),
            temp / "second/Documents");
    }
    // Back to a home given before: the same folder, made again since it was removed meanwhile.
    fs::remove_all(temp / "first");
    ScopedEnvironment orvelo("ORVELO_HOME", temp / "first");
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0),
        temp / "first/Documents");
    // The path alone would be right even if the lookup remembered that it had made this folder
    // before; only this check shows that the folder is made anew.
    EXPECT_TRUE(fs::is_directory(temp / "first/Documents"));
}

TEST(DocumentsFolder, TildeFormAndUnknownKinds)
{
    UnlockedTempFolder temp;
    ScopedEnvironment home("HOME", temp.path());
    ScopedEnvironment orvelo("ORVELO_HOME", "~/app");
    // With the last argument true the tilde is replaced by HOME, here the temporary folder, so
    // "~/app" gives app/Documents inside it.
    EXPECT_EQ(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0), temp / "app/Documents");
    // With false the same home comes back in its short form, the tilde still in place.
    EXPECT_EQ(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, false).at(0), "~/app/Documents");
    // A folder kind or domain that is not served gives an empty list, so callers must check before
    // taking the first element.
    EXPECT_TRUE(
        NSSearchPathForDirectoriesInDomains(static_cast<NSSearchPathDirectory>(5), NSUserDomainMask, true).empty());
    EXPECT_TRUE(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, static_cast<NSSearchPathDomainMask>(8), true).empty());
}

// ---- Listing, links, existence -----------------------------------------------------------------

TEST(FileManager, ListsEveryEntryDirectlyInTheFolderSortedByBytes)
{
    UnlockedTempFolder temp;
    const std::string folder = temp / "pictures";
    fs::create_directory(folder);
    // The names include b.JPG and B.JPG, so the temporary folder must be on a file system that
    // tells upper from lower case; elsewhere the two would be one file.
    for (const char* name : { "b.JPG", "B.JPG", "_x", ".MISC", "\xC3\xA9t\xC3\xA9.JPG", "z", "10", "9" })
        writeText(folder + "/" + name, "x");
    fs::create_directory(folder + "/sub");
    writeText(folder + "/sub/deeper.JPG", "x"); // not listed: the listing is not recursive
    // The link's target does not exist, yet its name must be listed: a listing shows the entries
    // themselves, not what they lead to.
    fs::create_symlink("/nonexistent/target", folder + "/dangling");

    const auto names = NSFileManager::defaultManager().directoryContentsAtPath(folder);
    ASSERT_TRUE(names);
    // The order follows unsigned byte values: "." is 0x2E, digits come next, then "B" 0x42, "_"
    // 0x5F and "b" 0x62, with 0xC3 last. "10" precedes "9" because the first bytes decide, not the
    // numbers.
    const std::vector<std::string> expected
        = { ".MISC", "10", "9", "B.JPG", "_x", "b.JPG", "dangling", "sub", "z", "\xC3\xA9t\xC3\xA9.JPG" };
    EXPECT_EQ(*names, expected);
}

TEST(FileManager, WhatCanBeListedAsAFolder)
{
    UnlockedTempFolder temp;
    fs::create_directory(temp / "empty");
    fs::create_directory(temp / "full");
    writeText(temp / "full/a", "");
    writeText(temp / "file", "text");
    fs::create_directory_symlink(temp / "full", temp / "link-to-folder");
    fs::create_symlink(temp / "file", temp / "link-to-file");
    fs::create_symlink(temp / "missing", temp / "dangling");
    struct Case {
        std::string name;
        // No value means the path cannot be listed, whereas an empty list means a folder with
        // nothing in it. Callers can tell the two apart.
        std::optional<std::vector<std::string>> listing;
    };
    // Links are followed, so a link to a folder lists that folder's entries and a link to a file
    // fails as the file does. The last row goes through a file as if it were a folder.
    const std::vector<Case> cases = {
        { "empty", std::vector<std::string> {} },
        { "full", std::vector<std::string> { "a" } },
        { "link-to-folder", std::vector<std::string> { "a" } },
        { "file", std::nullopt },
        { "link-to-file", std::nullopt },
        { "dangling", std::nullopt },
        { "missing", std::nullopt },
        { "file/below-a-file", std::nullopt },
    };
    const NSFileManager& manager = NSFileManager::defaultManager();
    for (const Case& c : cases) {
        // Optionals compare equal only if both are empty or both hold equal lists, so this one
        // check covers success, failure and content.
        EXPECT_EQ(manager.directoryContentsAtPath(temp / c.name), c.listing) << c.name;
        // The yes-or-no question must agree with the listing for every row, or a caller that asks
        // first would be misled.
        EXPECT_EQ(manager.isListableDirectoryAtPath(temp / c.name), c.listing.has_value()) << c.name;
    }
    EXPECT_FALSE(manager.directoryContentsAtPath(""));
    EXPECT_FALSE(manager.isListableDirectoryAtPath(""));
}

TEST(FileManager, FolderWithoutReadPermissionCannotBeListed)
{
    // Root can read a folder whatever its permission bits say, so the listing would succeed and
    // the expectations below would fail.
    if (runningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    UnlockedTempFolder temp;
    fs::create_directory(temp / "locked");
    // This replaces all permissions by execute for the owner: the folder may be entered, but its
    // names may not be read.
    fs::permissions(temp / "locked", fs::perms::owner_exec);
    EXPECT_FALSE(NSFileManager::defaultManager().directoryContentsAtPath(temp / "locked"));
    EXPECT_FALSE(NSFileManager::defaultManager().isListableDirectoryAtPath(temp / "locked"));
    // The destructor of the temporary folder unlocks only the top level, so this subfolder is
    // opened up again before the tree is removed.
    fs::permissions(temp / "locked", fs::perms::owner_all);
}

TEST(FileManager, SymbolicLinksAreMadeOnlyWhereNothingStands)
{
    UnlockedTempFolder temp;
    NSFileManager& manager = NSFileManager::defaultManager();
    // The target is stored as plain text and need not exist, which is why a device path works on
    // any machine.
    EXPECT_TRUE(manager.createSymbolicLinkAtPath(temp / "camera", "/var/mobile/Media/DCIM/100APPLE"));
    EXPECT_TRUE(fs::is_symlink(temp / "camera"));
    EXPECT_EQ(fs::read_symlink(temp / "camera"), "/var/mobile/Media/DCIM/100APPLE");

    fs::create_directory(temp / "folder");
    writeText(temp / "file", "kept");
    // The link made above already occupies this name. Asking fileExistsAtPath would not reveal
    // that when the target is missing, since it follows links, so the refusal has to rest on the
    // link itself.
    EXPECT_FALSE(manager.createSymbolicLinkAtPath(temp / "camera", "/elsewhere"));
    EXPECT_FALSE(manager.createSymbolicLinkAtPath(temp / "folder", "/elsewhere"));
    EXPECT_FALSE(manager.createSymbolicLinkAtPath(temp / "file", "/elsewhere"));
    // Missing parent folders are not created on the way; the call fails.
    EXPECT_FALSE(manager.createSymbolicLinkAtPath(temp / "no/such/parent", "/elsewhere"));
    EXPECT_EQ(fs::read_symlink(temp / "camera"), "/var/mobile/Media/DCIM/100APPLE");
    EXPECT_TRUE(fs::is_directory(temp / "folder"));
}

TEST(FileManager, ExistenceFollowsLinks)
{
    UnlockedTempFolder temp;
    writeText(temp / "file", "x");
    fs::create_directory(temp / "folder");
    fs::create_symlink(temp / "file", temp / "link");
    fs::create_symlink(temp / "missing", temp / "dangling");
    const NSFileManager& manager = NSFileManager::defaultManager();
    EXPECT_TRUE(manager.fileExistsAtPath(temp / "file"));
    EXPECT_TRUE(manager.fileExistsAtPath(temp / "folder"));
    EXPECT_TRUE(manager.fileExistsAtPath(temp / "link"));
    // The link is there and would appear in a listing, but existence is asked of its target.
    EXPECT_FALSE(manager.fileExistsAtPath(temp / "dangling"));
    EXPECT_FALSE(manager.fileExistsAtPath(temp / "missing"));
    EXPECT_FALSE(manager.fileExistsAtPath(""));
}

// ---- Paths and texts ---------------------------------------------------------------------------

TEST(PathUtilities, AppendingAComponentUsesOneSeparator)
{
    struct Case {
        const char* path;
        const char* component;
        const char* joined;
    };
    // Slashes at the joint collapse to one: "/home/Documents//" and "/pictures" give
    // "/home/Documents/pictures". The root does not become "//pictures", an empty path stays
    // relative with no slash in front, and an empty component only drops the trailing slash.
    for (const Case& c : std::vector<Case> { { "/home/Documents", "pictures", "/home/Documents/pictures" },
             { "/home/Documents/", "pictures", "/home/Documents/pictures" },
             { "/home/Documents//", "/pictures", "/home/Documents/pictures" },
             { "/home/Documents", "pictures/", "/home/Documents/pictures" }, { "/", "pictures", "/pictures" },
             { "", "pictures", "pictures" }, { "relative", "IMG.JPG", "relative/IMG.JPG" }, { "/home", "", "/home" },
             { "/home/", "", "/home" } })
        EXPECT_EQ(stringByAppendingPathComponent(c.path, c.component), c.joined) << c.path << " + " << c.component;
}

TEST(PathUtilities, LastComponentAndExtension)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
    };
    // The extension is what follows the last dot of the last component, so "archive.tar.gz" gives
    // "gz" and the dot in "/a.b/c" does not count. A leading dot does count: ".MISC" has the
    // extension "MISC", unlike in std::filesystem, where it has none.
    for (const Case& c : std::vector<Case> { { "/pictures/IMG_0001.JPG", "IMG_0001.JPG", "JPG" },
             { "IMG_0001.jpg", "IMG_0001.jpg", "jpg" }, { "IMG_0002.JPEG", "IMG_0002.JPEG", "JPEG" },
             { "archive.tar.gz", "archive.tar.gz", "gz" }, { "/pictures/.MISC", ".MISC", "MISC" },
             { "/pictures/folder.JPG/", "folder.JPG", "JPG" }, { "/a.b/c", "c", "" }, { "trailing.", "trailing.", "" },
             { "noext", "noext", "" }, { "/", "/", "" }, { "", "", "" } }) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
    }
}

TEST(PathUtilities, PrefixTestIsCaseSensitive)
{
    // The length is passed explicitly so that the zero byte belongs to the text; built from the
    // literal alone, the string would end before it.
    EXPECT_TRUE(hasPrefix(std::string("S\0", 2), "S"));
    EXPECT_TRUE(hasPrefix("South", "S"));
    EXPECT_FALSE(hasPrefix(std::string("s\0", 2), "S"));
    EXPECT_FALSE(hasPrefix("", "S"));
    EXPECT_TRUE(hasPrefix("", ""));
    EXPECT_TRUE(hasPrefix("documents://pictures/x", "documents://"));
    EXPECT_FALSE(hasPrefix("Documents://pictures/x", "documents://"));
}

TEST(PathUtilities, ReplacesEveryOccurrence)
{
    struct Case {
        const char* text;
        const char* target;
        const char* replacement;
        const char* result;
    };
    // The search goes from left to right and resumes after each match, so "aaa" with "aa" replaced
    // by "b" gives "ba". A match in the stem of a file name is replaced as well as one in its
    // extension. An empty target leaves the text as it is; it would otherwise match at every
    // position.
    for (const Case& c : std::vector<Case> { { "IMG_0001.JPG", "JPG", "THM", "IMG_0001.THM" },
             { "JPG_0001.JPG", "JPG", "THM", "THM_0001.THM" }, { "JPGJPG", "JPG", "THM", "THMTHM" },
             { "img.jpg", "JPG", "THM", "img.jpg" }, { "aaa", "aa", "b", "ba" }, { "abc", "", "x", "abc" },
             { "abc", "b", "", "ac" }, { "", "JPG", "THM", "" } })
        EXPECT_EQ(stringByReplacingOccurrencesOfString(c.text, c.target, c.replacement), c.result) << c.text;
}

// ---- File data ---------------------------------------------------------------------------------

TEST(FileData, WhatCannotBeReadAsAFileGivesNoData)
{
    UnlockedTempFolder temp;
    fs::create_directory(temp / "folder.JPG");
    // Stops the test if the pipe cannot be made, as the check below would then pass merely because
    // the path is missing.
    ASSERT_EQ(::mkfifo((temp / "pipe.JPG").c_str(), 0644), 0);
    fs::create_symlink(temp / "missing", temp / "dangling.JPG");
    EXPECT_FALSE(NSData::dataWithContentsOfFile(temp / "folder.JPG"));
    // An ordinary open for reading blocks on a pipe until someone opens it for writing. Nobody
    // does here, so a blocking read would hang the test instead of failing it.
    EXPECT_FALSE(NSData::dataWithContentsOfFile(temp / "pipe.JPG")) << "and without waiting for a writer";
    EXPECT_FALSE(NSData::dataWithContentsOfFile(temp / "dangling.JPG"));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(temp / "missing.JPG"));
    // Reading this device gives zero bytes, just like an empty file, so the refusal must come from
    // the kind of file and not from its content.
    EXPECT_FALSE(NSData::dataWithContentsOfFile("/dev/null"));

    writeText(temp / "empty.JPG", "");
    const auto empty = NSData::dataWithContentsOfFile(temp / "empty.JPG");
    // An empty regular file counts as readable: the result is data of length zero, not the missing
    // result of the cases above.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_TRUE(empty->bytes().empty());
}

TEST(FileData, FileShortenedAfterOpeningYieldsWhatIsLeft)
{
    UnlockedTempFolder temp;
    const std::string path = temp / "IMG.JPG";
    std::vector<uint8_t> bytes(size_t{300} * 1024);
    // As 7 is odd, the low byte of i * 7 takes all 256 values before it repeats, so a block read
    // from an offset wrong by less than 256 bytes would not match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    photowriter::writeFile(path, bytes);

    const auto data = NSData::dataWithContentsOfFile(path);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), bytes.size());
    ASSERT_EQ(data->prefix(10).size(), 10u); // the first block is in memory now
    // The file shrinks from 300 to 100 KiB while the data object is in use, after one read and
    // before the rest is asked for.
    ASSERT_EQ(::truncate(path.c_str(), off_t{100} * 1024), 0);

    // From here on length() and the size of bytes() differ, so code that indexes the bytes must go
    // by the latter.
    EXPECT_EQ(data->length(), bytes.size()) << "the size when opened";
    EXPECT_EQ(data->bytes().size(), 100u * 1024);
    // The three-iterator form reads as many elements from the original as the data holds, and the
    // original is the longer one with 300 KiB against 100.
    EXPECT_TRUE(std::equal(data->bytes().begin(), data->bytes().end(), bytes.begin()));
    uint8_t tail[16];
    // The offset of 200 KiB lies inside the old size but past the new end, so nothing is copied
    // and the count is zero.
    EXPECT_EQ(data->getBytes(tail, uint64_t{200} * 1024, sizeof tail), 0u);
}

// ---- Images ------------------------------------------------------------------------------------

namespace {

// Each extra segment is a pair of marker byte and payload; the encoder is given the payload
// without its length field.
std::vector<uint8_t> jpeg(
    int width, int height, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& segments = {})
{
    return photowriter::encodeJpeg(photowriter::testPattern(width, height, 3), 80, segments);
}

// Where the start-of-scan marker stands, found by walking the segments after SOI.
size_t startOfScan(const std::vector<uint8_t>& bytes)
{
    // The walk starts after the two bytes of SOI and stays on the 0xFF that opens each segment, so
    // the marker byte is at + 1.
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at + 1] != 0xDA)
        at += 2 + (size_t { bytes[at + 2] } << 8 | bytes[at + 3]);
    return at;
}

} // namespace

TEST(Image, SizeComesFromTheFrameHeader)
{
    // The sizes are exact pixel counts, not rounded to the 8-pixel blocks of JPEG, and unequal
    // sides reveal swapped width and height. 333 and 1000 also need both bytes of the 16-bit
    // fields.
    const struct {
        int width;
        int height;
    } sizes[] = { { 1, 1 }, { 64, 48 }, { 17, 333 }, { 1000, 7 } };
    for (const auto& s : sizes) {
        const auto image = UIImage::imageWithData(NSData::dataWithBytes(jpeg(s.width, s.height)));
        ASSERT_TRUE(image) << s.width << "x" << s.height;
        EXPECT_EQ(image->size(), CGSizeMake(static_cast<float>(s.width), static_cast<float>(s.height)));
    }
}

TEST(Image, HeaderSegmentsLongerThanTheFirstReadAreReadOnward)
{
    // Four 60 KiB APP2 segments put the frame header a quarter of a megabyte into the file.
    const std::vector<uint8_t> filler(size_t{60} * 1024, 0x5A);
    // A segment length has 16 bits, so one segment cannot reach this far; 60 KiB plus the two
    // length bytes is 61442, below the limit of 65535.
    const auto bytes = jpeg(40, 30, { { 0xE2, filler }, { 0xE2, filler }, { 0xE2, filler }, { 0xE2, filler } });
    // Makes sure the encoder really placed the filler ahead of the scan: four segments of 61444
    // bytes, markers included, are 245776, just over 240 KiB.
    ASSERT_GT(startOfScan(bytes), 240u * 1024);
    const auto image = UIImage::initWithData(NSData::dataWithBytes(bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(40, 30));
}

TEST(Image, KeepsTheDataItWasMadeFrom)
{
    auto data = NSData::dataWithBytes(jpeg(8, 8));
    const auto image = UIImage::initWithData(data);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data(), data);
}

TEST(Image, DataThatIsNotAnImageGivesNone)
{
    const auto good = jpeg(64, 48);
    // Used as a length, this offset keeps everything up to, but not including, the start-of-scan
    // marker.
    const size_t sos = startOfScan(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cut just before the scan still contains the frame header with the size, yet gives no
    // image: the header must reach as far as the start of scan.
    const std::vector<Case> cases = {
        { "empty", {} },
        { "one byte", { 0xFF } },
        { "only SOI", { 0xFF, 0xD8 } },
        { "text", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' } },
        { "PNG signature", { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13 } },
        { "SOI then EOI", { 0xFF, 0xD8, 0xFF, 0xD9 } },
        { "cut before the start of scan", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(sos)) },
        { "cut halfway through the header",
            std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(sos / 2)) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(UIImage::initWithData(NSData::dataWithBytes(c.bytes))) << c.what;
    // Null is accepted as input and gives no image, so the result of a failed file read can be
    // passed straight on.
    EXPECT_FALSE(UIImage::initWithData(nullptr));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("/nonexistent/IMG.JPG"));
}

TEST(Image, HeaderWithoutPixelDataStillHasItsSize)
{
    // The size is the header's; the pixels are not looked at until the image is drawn.
    const auto good = jpeg(64, 48);
    // The cut keeps 14 bytes from the start-of-scan marker onward. The cut that ends right before
    // that marker is refused, so the two tests together fix how much of a file is needed.
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + static_cast<long>(startOfScan(good) + 14));
    const auto image = UIImage::initWithData(NSData::dataWithBytes(headerOnly));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(64, 48));
}

TEST(Image, FromAFile)
{
    UnlockedTempFolder temp;
    photowriter::writeFile(temp / "IMG.JPG", jpeg(32, 24));
    const auto image = UIImage::imageWithContentsOfFile(temp / "IMG.JPG");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(32, 24));
}
