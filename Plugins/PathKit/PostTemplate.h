// Output templates: parsing a section into lines of words, and writing them
// with bracket expressions expanded, repeated modal words dropped and the
// sequence number advanced.
#pragma once

#include "Plugins/PathKit/PostData.h"
#include "Plugins/PathKit/PostSections.h"

#include <iosfwd>
#include <string>

namespace pathkit {

// What writing a template needs of the engine's per-operation visitor; the
// visitor derives from it.
class PostOutput {
public:
    PostOutput(PostData& data, std::ostream& out) : m_pData(&data), m_pOut(&out) {}
    virtual ~PostOutput() = default;

    PostData& data() { return *m_pData; }
    PostData const& data() const { return *m_pData; }
    std::ostream& out() { return *m_pOut; }
    // Variables referred to by the expressions of the line being written.
    PostNameSet& referencedNames() { return m_referencedNames; }
    // Variables referred to by the lines written since the last clear.
    PostNameSet& writtenNames() { return m_writtenNames; }
    // True while the word being expanded stands inside an NC comment.
    bool inComment() const { return m_inComment; }
    void setInComment(bool inComment) { m_inComment = inComment; }

private:
    PostData* m_pData;
    std::ostream* m_pOut;
    PostNameSet m_referencedNames;
    PostNameSet m_writtenNames;
    bool m_inComment = false;
};

// The modal name a word starts with: only the greatest modal name not greater
// than the word is tried (case-sensitive); empty when it is not a prefix.
std::string modalNameOf(std::string const& word, PostData::ModalTable const& modal);

// Parses comment-stripped section text into lines of words.
Record parseTemplate(std::string const& text, PostData::ModalTable const& modal);

// templates[name] = the parsed section when the table has it; otherwise
// nothing, and no entry is made.
void buildTemplate(PostSectionTable const& table, std::string const& name,
                   PostData::ModalTable const& modal, PostData::TemplateTable& templates);

// Writes each line whose words do not all vanish, words joined by one space.
// A written line that referred to sequenceNumber advances it by
// sequenceIncrement; raises PostError when either holds no number. An error
// of a line's expressions names the line of the definition when the record
// knows it (PostDefinitionError).
void writeTemplate(PostOutput& output, Record const& record);

// Appends the expansion of text: literal runs as they stand, each bracket
// expression by its value; the rest of the text is dropped where a bracket
// expression is broken. A text value is checked before it enters the word
// (checkSubstitutedText).
void expandWord(PostOutput& output, std::string& out, std::string const& text);

// Evaluates expression depth times (each pass on the text of the previous one)
// and appends the final text; appends nothing when a pass does not parse.
// Raises PostError when the value is no finite number (a division by zero,
// an overflow). *isText, when given, tells whether the value is a text
// rather than a number.
void evaluateBrackets(PostData const& data, PostNameSet& referencedNames,
                      std::string const& expression, int depth, std::string& out, bool* isText = nullptr);

// A text that a bracket expression puts into the NC program must not change
// what the program does beyond its own word: no line break or other control
// character, no parenthesis (an NC comment's delimiter), outside a comment no
// blank or ';' (which would start another word or a comment), and after a
// word's letter a number only ("54", not "54M30"). Raises PostError naming
// the expression otherwise.
void checkSubstitutedText(std::string const& expression, std::string const& value, bool inComment,
                          bool afterLetter);

}  // namespace pathkit
