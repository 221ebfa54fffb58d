#pragma once

#include <cstddef>

namespace fxxml
{
/** Scans XML text for what the parser must not see or would not notice, before it sees the text: a document
    type (which can define entities), a text cut off inside a tag (which the parser takes for a whole empty
    element) and elements left open. Processing instructions, comments and CDATA are skipped as the parser
    skips them. Returns the number of elements still open at the end (0 for one whole document), or -1 when
    the text nests deeper than maxDepth, closes more than it opened, ends inside a tag, instruction, comment
    or CDATA section, or has a document type. The parser keeps its own nesting limit (a malformed tag can
    end elsewhere for it than for this scan). */
int openElementsAtEnd (const char* text, std::size_t size, int maxDepth) noexcept;
} // namespace fxxml
