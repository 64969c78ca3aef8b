// Small Shift-JIS-aware helpers of the front end's names. They walk the text
// character by character, so a trail byte of 0x5C ("\") or 0x7C ("|") is
// never taken for a separator.
#pragma once
#include <string>

// Everything after the last "\" or "/" separator.
std::string SjisFileNamePart(const std::string& path);
// The name without its last extension (from the last "." of the file-name part).
std::string SjisRemoveExtension(const std::string& name);
