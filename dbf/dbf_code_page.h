#pragma once

// The code page file beside a table. A dBase header has no standard way to say that its texts
// are UTF-8; other programs (GDAL, QGIS and the tools built on them) read a ".cpg" file of the
// table's name that names the encoding.

#include <string>

namespace ionlog {

// The path of the code page file of the table at `table_path`: its extension replaced by ".cpg",
// or ".CPG" when the table's extension is written in capitals ("DATA 1.DBF" -> "DATA 1.CPG").
std::string CodePagePath(const std::string& table_path);

// Writes "UTF-8" into the code page file of the table at `table_path`, replacing it whole. Best
// effort: the table is complete without it, so a failure only returns false.
bool WriteUtf8CodePageFile(const std::string& table_path);

}  // namespace ionlog
