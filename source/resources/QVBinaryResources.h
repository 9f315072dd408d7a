#pragma once

// The index over every file compiled into the program. Each table is a namespace generated at build
// time from the files under resources/ (identifier and file-name lists, entry count, and each
// resource's bytes and size as named constants); the lookups below find a resource by identifier.
#include "QVBinaryArpPatterns.h"
#include "QVBinaryFonts.h"
#include "QVBinaryImages.h"
#include "QVBinaryNoiseSamples.h"
#include "QVBinaryPhrases.h"

namespace QVBinaryResources
{
// Each returns the bytes of the resource with that identifier and sets size to its byte count (the
// zero byte after the data is not counted). An unknown, null or empty identifier gives nullptr and 0.
// Only identifiers are found, never file names: "A_Off_svg", not "A_Off.svg".
const char* getFont (const char* resourceName, int& size);
const char* getImage (const char* resourceName, int& size);
const char* getNoiseSample (const char* resourceName, int& size);
const char* getPhraseList (const char* resourceName, int& size);
const char* getArpPattern (const char* resourceName, int& size);
} // namespace QVBinaryResources
