#pragma once

#include <cstddef>

namespace fxxml
{
/** Counts the distinct element and attribute names in XML text, stopping as soon as there are more than
    `limit`, before the parser sees the text. The framework keeps every name it parses in one shared pool, a
    sorted array into which each new name is inserted, so that a document of many names of its own costs the
    square of their number; the plug-in's own files use a few dozen. The count never falls short of the names
    the parser would take, however damaged the text: it takes every run of name characters (as the parser
    reads them) that the next character other than white space shows to be an attribute's name ("=") or that
    the character before shows to be a tag's name ("<", or the ">" that ends a comment or instruction between
    them), wherever it stands; a word of a value or of text may count too. The text must be valid UTF-8. */
int countDistinctNames (const char* text, std::size_t size, int limit);
} // namespace fxxml
