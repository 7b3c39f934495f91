// What the "Post Process" dialog decides, without a toolkit: the
// definitions it offers, the output name it proposes, what its two choosers
// open on, and what "Post Process Now..." checks and writes into the "Post"
// set. The wx dialog only maps its controls to this.
#pragma once

#include "Common/Util/Params.h"

#include <string>
#include <vector>

namespace pathkit {

// What a file chooser opens on.
struct PostChooserSpec {
    std::string wildcard;          // "text|pattern|text|pattern"
    std::string folder;            // empty: the toolkit's choice
    std::string fileName;          // without folder
    std::string defaultExtension;  // without the point; empty for none
};

class PostDialogModel {
public:
    // post is the working "Post" set, read and written directly; it must
    // outlive the model. documentPath feeds the output-name proposal;
    // definitionsFolder is searched for the definitions offered.
    PostDialogModel(util::Parameterized& post, std::string documentPath, std::string definitionsFolder);

    // On opening: "Output Filename" becomes the name the definition proposes.
    void open();

    std::string definition() const;  // "Start Macro"
    std::string output() const;      // "Output Filename"
    int postType() const;            // "Post Type", 0 when absent

    // The definition files found in the definitions folder and its
    // sub-folders one level down (Post-MM, Post-Inch), sorted by path; the
    // unit system's folder is not preferred, the user picks.
    std::vector<std::string> const& definitionChoices() const { return m_choices; }

    // The texts of the two fields as typed, stored in the set (before a
    // chooser opens, so that it starts from them).
    void setTexts(std::string const& definition, std::string const& output);
    // A definition picked from the list or the chooser; the output name
    // follows it.
    void chooseDefinition(std::string const& path);
    void chooseOutput(std::string const& path);

    PostChooserSpec outputChooser() const;
    PostChooserSpec definitionChooser() const;

    // "Post Process Now...": the texts are checked and, when they pass,
    // written into the set. Returns the message that keeps the dialog open,
    // empty when accepted.
    std::string accept(std::string const& definition, std::string const& output);

private:
    util::Parameterized& m_post;
    std::string m_documentPath;
    std::vector<std::string> m_choices;
};

}  // namespace pathkit
