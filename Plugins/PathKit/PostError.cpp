/*
 * Joins source, line and reason into the what() text and keeps each separately, so callers need
 * not parse it.
 */
#include "Plugins/PathKit/PostError.h"

namespace pathkit {

PostDefinitionError::PostDefinitionError(std::string const& source, int line,
                                         std::string const& reason)
    : PostError("post definition " + source + ", line " + std::to_string(line) + ": " + reason),
      m_source(source),
      m_line(line),
      m_reason(reason)
{
}

}  // namespace pathkit
