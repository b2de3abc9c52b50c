#pragma once

#include <string>
#include <vector>

namespace velquor {

// A process of root runs the code of every library it loads: it loads none from a place that
// another user could change, so that no one becomes root by planting one.

// The folders LD_LIBRARY_PATH names, in the loader's order ("." for an empty entry, which the
// loader takes as the current folder).
std::vector<std::string> LibraryPathFolders(const std::string& value);

// Who other than root and this program's user could change what path leads to: "user NAME can
// write FOLDER", "every user can write FOLDER", "group NAME can write FOLDER" or "user NAME owns
// the link LINK", for the file or folder itself, a folder on its way from / or a link on that way
// (followed). A folder others may write but that is sticky (/tmp) leaves its entries to their
// owners, who are judged in turn; the place itself, and a folder where the way ends in nothing
// yet, may not be so. Empty when none can.
std::string PathWriter(const std::string& path);

// Why this process may not load libraries as LD_LIBRARY_PATH (value) and the other folders
// named would have it: under root, the first folder another user could change, with who
// ("not loaded by root from /a/b (LD_LIBRARY_PATH), since user velquor can write /a/b");
// empty otherwise, and always for a process of another user.
std::string RootLibraryRefusal(const std::string& library_path, const std::vector<std::string>& folders);

}  // namespace velquor
