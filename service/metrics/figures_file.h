#pragma once

#include <string>

namespace velquor {

// The file the settings' ARQUIVO_METRICAS names, a relative name taken from folder (the program's,
// with its trailing '/'); empty when it names none.
std::string FiguresFilePath(const std::string& folder, const std::string& setting);

// Replaces the file at path with text, readable by every user (a node exporter runs as its own
// user): written whole beside the file the trusted links lead to, then renamed over it, so that a
// reader sees the old figures or the new ones, never a part. Throws IoError naming the file.
void WriteFiguresFile(const std::string& path, const std::string& text);

// Throws IoError when WriteFiguresFile could not replace the file at path: another user's link on
// the way, something other than a regular file there, or a folder this user cannot write.
void CheckFiguresFileWritable(const std::string& path);

}  // namespace velquor
