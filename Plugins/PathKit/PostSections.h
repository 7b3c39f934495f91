// Reading a post-definition file (.krpst) into its named sections, and the
// directive sections "format", "variables" and "modal".
//
// A file is a sequence of
//     section <name> {
//     ...lines...
//     }
// and "//" comments; "{" must end its line and a body holds no braces.
// Malformed text raises PostDefinitionError with the file line, instead of
// silently cutting the definition short.
#pragma once

#include "Plugins/PathKit/PostData.h"

#include <map>
#include <string>
#include <vector>

namespace pathkit {

struct PostSection {
    // The kept lines, comments and indentation removed, each ended by "\n".
    std::string text;
    // The file line of each line of text (1-based); may be empty for a
    // section built in code, then messages count lines within the section.
    std::vector<int> lines;
    // The line of the "section" keyword, 0 when unknown.
    int headerLine = 0;
};

struct PostSectionTable {
    // Names the definition in messages (the path of the file).
    std::string source;
    // Names compared byte by byte: "rapid" and "Rapid" differ.
    std::map<std::string, PostSection> sections;

    PostSection const* find(std::string const& name) const;
};

// Reads the file; a CR LF line end reads as a line feed. Raises
// PostDefinitionError when the file cannot be read or does not parse.
PostSectionTable readPostSections(std::string const& path);
// The same on text in memory; source names it in messages.
PostSectionTable parsePostSections(std::string const& text, std::string const& source);

// The body text of a section as stored in the table: blank lines,
// indentation and "//" comments removed, each kept line ended by "\n".
std::string stripComments(std::string const& body);

// "format": lines "<name> <int>[-<int>] "<separator>" <dec>[-<dec>]"; creates
// the named variables (integer 0) and sets their number formats. Digits above
// 8 count as 8.
void readFormatSection(PostSectionTable const& table, PostData::VariableTable& variables);
// Creates "default" (integer 0, built-in format with 3 decimals) when the
// format section did not; new real variables copy its format.
void addDefaultVariable(PostData::VariableTable& variables);
// "variables": assignments "<name> = <value>"; a value with "." or "," is a
// real, digits alone an integer, a quoted text a string.
void readVariablesSection(PostSectionTable const& table, PostData& data);
// "modal": names separated by white space; each enters the modal table with
// an empty text.
void readModalSection(PostSectionTable const& table, PostData::ModalTable& modal);

// The directive sections in the order a run reads them: format, the
// "default" fallback, variables, and modal when withModal is set (a post run;
// the output-name proposal reads no modal names).
void readPostDirectives(PostSectionTable const& table, PostData& data, bool withModal);

}  // namespace pathkit
