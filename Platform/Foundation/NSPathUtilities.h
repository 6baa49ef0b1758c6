#pragma once
// Paths and the text operations the application builds its paths and URLs with, and the lookup of
// the application's standard folders.
//
// Paths are plain byte strings with "/" as the separator. Every operation here returns a new
// string and leaves its arguments alone; all of them may be used from any thread.
//
// The application's home folder stands in for the phone's application sandbox. It is
// $ORVELO_HOME when that is set, else $XDG_DATA_HOME/Orvelo, else ~/.local/share/Orvelo. It is
// looked up anew on every call, so a program (or a test) that changes the environment sees the
// new home at once. Like a device installing an application, the lookup makes the home and its
// Documents folder when they are missing, the first time it is given that home.

#include <string>
#include <string_view>
#include <vector>

enum NSSearchPathDirectory {
    NSDocumentDirectory = 9, // the application's Documents folder
};

enum NSSearchPathDomainMask {
    NSUserDomainMask = 1, // the user's own folders
};

/// The folders of the given kind in the given domains, most relevant first: for the Documents
/// folder in the user domain, the one path "<home>/Documents" (made when missing). With
/// expandTilde false, a path inside $HOME is given as "~/...". Empty for kinds this platform does
/// not have.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, bool expandTilde);

/// The application's home folder (as above), without making it.
std::string NSHomeDirectory();

/// path with component appended after exactly one "/": "a" + "b" and "a/" + "/b" both give "a/b".
/// A trailing "/" of the result is dropped ("/" itself stays); an empty path gives the component.
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);

/// The last component of path, trailing "/"s ignored: "a/b.JPG" gives "b.JPG", "a/b/" gives "b",
/// "/" gives "/", "" gives "".
std::string lastPathComponent(std::string_view path);

/// The text after the last "." of the last component, without the dot; "" when the last
/// component has no dot. "IMG_0001.JPG" gives "JPG", "archive.tar.gz" gives "gz", ".MISC" gives
/// "MISC", "a.b/c" gives "".
std::string pathExtension(std::string_view path);

/// A leading "~" or "~/" replaced by $HOME; other paths unchanged.
std::string stringByExpandingTildeInPath(std::string_view path);

/// Whether text begins with prefix, byte for byte (so case-sensitive). Every text begins with "".
bool hasPrefix(std::string_view text, std::string_view prefix);

/// text with every occurrence of target replaced by replacement, left to right, not overlapping;
/// text unchanged when target is empty.
std::string stringByReplacingOccurrencesOfString(
    std::string_view text, std::string_view target, std::string_view replacement);
