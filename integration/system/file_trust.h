#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace velquor {

// Files this program uses may only be planted by root or by the user it runs as (the service's
// user): a link of anyone else is never followed, and a folder or file writable by anyone else
// is not trusted.

// The name of the user uid, or its number when it has none.
std::string UserName(uid_t uid);
// The name of the group gid, or its number when it has none.
std::string GroupName(gid_t gid);

// The folder that holds the file at path, without a trailing '/' ("." for a bare name).
std::string FolderOf(const std::string& path);

// The target of the link at path, made absolute; nothing (errno set) when it cannot be read.
std::optional<std::string> ReadLink(const std::string& path);

// Whether uid is root or the user this program runs as.
bool TrustedOwner(uid_t uid);

// Whether a user other than root and this program's user can write the file or folder st
// describes: another owner, write permission for a group other than root's and this program's,
// or for everyone.
bool WritableByOthers(const struct stat& st);

// Who else can write the file or folder at path, through trusted links: "user NAME", "group
// NAME", "every user" or "a link of user NAME"; empty when root and this program's user alone
// can, or when there is no such file.
std::string OtherWriter(const std::string& path);

// The path that path names after following its links, each of which must belong to a trusted
// owner; path itself when it is no link. Throws IoError (access denied) for any other link.
std::string TrustedLinkTarget(const std::string& path);

// open(2) of path with flags (and mode, for O_CREAT) through trusted links only, for a regular
// file only: another user's link or a file that is no regular file is refused with EACCES. A file
// is created in the folder the links lead to, never in a link's place, and that folder is synced so
// that the new name survives a power cut. A file that root creates in a folder of another owner is
// given to that owner and group, so that the service's user can go on writing what a root /ONCE
// began. Returns the descriptor (close-on-exec), or -1 with errno set.
int OpenTrustedFile(const std::string& path, int flags, mode_t mode);

// Syncs the folder that holds the file at path, so that a name just created or renamed there
// survives a power cut. False with errno set when it cannot.
bool SyncFolderOf(const std::string& path);

}  // namespace velquor
