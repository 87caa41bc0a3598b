#pragma once

#include <string>
#include <string_view>

// Key and value names of the settings store compare as the names of a
// registry do: ignoring case, for every script a user is likely to name a
// preset in, not only ASCII. The store keeps each name as given and beside it
// this folded form, which it looks names up by.
//
// The folding is our own table rather than towlower() or ICU: the folded form
// is stored on disk, so it must not change with the C library's Unicode
// tables or the desktop locale. It applies the simple case folding of Unicode
// (one code point to one code point) to Basic Latin, Latin-1, Latin
// Extended-A, Greek and Cyrillic (with the Cyrillic Supplement); other code
// points, and bytes that are not valid UTF-8, are kept unchanged.
char32_t foldCodePoint(char32_t codePoint);
std::string foldName(std::string_view name);
