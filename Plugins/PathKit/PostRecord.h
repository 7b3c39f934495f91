// A parsed output section of a post definition: lines of words.
#pragma once

#include <string>
#include <vector>

namespace pathkit {

struct PostToken {
    // The word as written, one or more characters that are not white space.
    std::string text;
    // The modal name the word starts with, or empty.
    std::string modalName;

    bool operator==(PostToken const& o) const { return text == o.text && modalName == o.modalName; }
};

typedef std::vector<PostToken> PostLine;

struct Record {
    std::vector<PostLine> lines;
    // Where each line stands in its definition, for messages: the file (or
    // other source) and the line of each entry of lines; empty when unknown.
    std::string source;
    std::vector<int> sourceLines;
};

}  // namespace pathkit
