#pragma once

#include <cstddef>

namespace fxxml
{
/** Scans XML text for how deeply it nests its elements, before any parser sees it: the parser descends once
    per level, so a deeper text could run it off the stack. Processing instructions, comments and CDATA are
    skipped as the parser skips them. Returns the number of elements still open at the end (0 for one whole
    document), or -1 when the text nests deeper than maxDepth, closes more than it opened, ends inside a
    tag, instruction, comment or CDATA section, or has a document type (which can define entities). */
int openElementsAtEnd (const char* text, std::size_t size, int maxDepth) noexcept;
} // namespace fxxml
