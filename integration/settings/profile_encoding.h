#pragma once

#include <string>

namespace velquor {

// How the settings file's bytes become text and back. A byte-order mark (UTF-8, UTF-16 LE or BE)
// decides; a file without one is plain ASCII, UTF-8 when its bytes are valid UTF-8, and
// Windows-1252 otherwise. A write keeps every value reading as it did: see EncodeProfile.
enum class ProfileEncoding { kAscii, kUtf8, kWindows1252, kUtf8Bom, kUtf16Le, kUtf16Be };

// The file's content as lines, and the encoding they go back into.
struct ProfileText {
  ProfileEncoding encoding = ProfileEncoding::kAscii;  // what a new file starts as
  std::string body;  // UTF-8, except for Windows-1252: its raw bytes, so untouched lines stay
};

ProfileText DecodeProfile(const std::string& bytes);

// A line of body as UTF-8, and a UTF-8 line as it goes into body. LineFromUtf8 needs a line the
// encoding holds (see MissingCharacter).
std::string LineToUtf8(const ProfileText& text, const std::string& raw_line);
std::string LineFromUtf8(const ProfileText& text, const std::string& utf8_line);

// The first character of utf8 that the file's encoding can't hold, as UTF-8, or empty. Only a
// Windows-1252 file lacks characters: a plain ASCII file becomes UTF-8 on the write that needs it.
std::string MissingCharacter(const ProfileText& text, const std::string& utf8);

// The bytes of the file. An ASCII file whose body now holds other characters gets a UTF-8 mark.
// A Windows-1252 file stays so, untouched lines byte for byte, unless its new bytes would read as
// UTF-8: then it becomes UTF-8 with a mark, so that no value changes how it reads.
std::string EncodeProfile(const ProfileText& text);

}  // namespace velquor
