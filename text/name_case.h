// File names compared as Windows compares them: without regard to letter
// case. On Linux the names are UTF-8; Windows and OPZ under Wine still take
// two names that differ only in case for one file.
#pragma once

#include <string_view>

/// True when the UTF-8 names `a` and `b` are equal with letter case ignored
/// as Windows ignores it: each capital of the Latin alphabet (with the
/// accented letters of Latin-1, Latin Extended-A and Latin Extended
/// Additional, and the fullwidth forms), of Greek, of Cyrillic (with its
/// supplement) and of Armenian matches its small letter, one letter for one
/// letter. Nothing else folds: "ß" stays one letter and matches no "ss", a
/// ligature never splits, and bytes that are no UTF-8 compare as they are.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);
