/*
 * Backs the post dialog by reading and writing the caller's parameter set directly and keeping
 * just the document path and the list of definitions found. The constructor scans the definitions
 * folder once; after that the getters read the set afresh on each call, so a change made through
 * setTexts or a choose method shows at once. accept is the gate before posting: it leaves the set
 * untouched unless each check passes.
 */
#include "Plugins/PathKit/PostDialogModel.h"

#include "Plugins/PathKit/PostCommand.h"
#include "Plugins/PathKit/PostEngine.h"
#include "Plugins/PathKit/PostSettings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pathkit {

namespace fs = std::filesystem;

namespace {

char const* const definitionExtension = ".krpst";

// The text a field shows for a stored value; a number stored by a broken
// settings file shows as nothing rather than failing the dialog.
std::string textOf(util::Parameterized const& post, char const* name)
{
    auto it = post.getParams().find(name);
    if (it == post.getParams().end())
        return std::string();
    std::string const* text = boost::get<std::string>(&it->second);
    return text ? *text : std::string();
}

void addDefinitionsOf(fs::path const& folder, std::vector<std::string>* found)
{
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: a failed open or
    // increment ends the loop with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path().extension() == definitionExtension && it->is_regular_file(typeError))
            found->push_back(it->path().string());
    }
}

}  // namespace

PostDialogModel::PostDialogModel(util::Parameterized& post, std::string documentPath, std::string definitionsFolder)
    : m_post(post), m_documentPath(std::move(documentPath))
{
    if (definitionsFolder.empty())
        return;
    fs::path const root(definitionsFolder);
    addDefinitionsOf(root, &m_choices);
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            addDefinitionsOf(it->path(), &m_choices);
    }
    // Directory iteration has no defined order, so sorting is what gives the list a stable one.
    std::sort(m_choices.begin(), m_choices.end());
}

void PostDialogModel::open()
{
    // Writing both values back as strings turns an absent or non-string entry into an empty string
    // before the proposal reads the set.
    setTexts(definition(), output());
    proposeOutputFilename(m_post, m_documentPath);
}

std::string PostDialogModel::definition() const
{
    return textOf(m_post, postStartMacroParam);
}

std::string PostDialogModel::output() const
{
    return textOf(m_post, postOutputFilenameParam);
}

int PostDialogModel::postType() const
{
    // Absent gives 0, a stored integer gives itself, and a value of another type gives 1.
    auto it = m_post.getParams().find(postTypeParam);
    if (it == m_post.getParams().end())
        return 0;
    int const* type = boost::get<int>(&it->second);
    // Anything but the number 0 offers the CL data types, as a stored
    // non-zero number does.
    return type ? *type : 1;
}

void PostDialogModel::setTexts(std::string const& definition, std::string const& output)
{
    m_post.setParam(postStartMacroParam, definition);
    m_post.setParam(postOutputFilenameParam, output);
}

void PostDialogModel::chooseDefinition(std::string const& path)
{
    pathkit::chooseDefinition(m_post, path, m_documentPath);
}

void PostDialogModel::chooseOutput(std::string const& path)
{
    m_post.setParam(postOutputFilenameParam, path);
}

PostChooserSpec PostDialogModel::outputChooser() const
{
    // The chooser starts from the stored text, which is why setTexts has to run before this when
    // the user has typed something new.
    std::string const current = output();
    PostChooserSpec spec;
    spec.wildcard = outputChooserWildcard(postType());
    spec.folder = chooserInitialFolder(current);
    spec.fileName = fs::path(current).filename().string();
    return spec;
}

PostChooserSpec PostDialogModel::definitionChooser() const
{
    std::string const current = definition();
    PostChooserSpec spec;
    spec.wildcard = definitionChooserWildcard();
    spec.folder = chooserInitialFolder(current);
    spec.fileName = fs::path(current).filename().string();
    spec.defaultExtension = "krpst";
    return spec;
}

std::string PostDialogModel::accept(std::string const& definition, std::string const& output)
{
    std::error_code ec;
    if (definition.empty())
        return "Choose a post processor (a .krpst file).";
    // Opening the file as well catches one that exists but may not be read.
    if (!fs::is_regular_file(definition, ec) || !std::ifstream(definition))
        return "The post processor \"" + definition + "\" cannot be read.";
    if (output.empty())
        return "Choose an output file.";
    fs::path const out(output);
    // A path such as "nc/" ends in a separator and so has no file name, even when no such folder
    // exists.
    if (fs::is_directory(out, ec) || !out.has_filename())
        return "\"" + output + "\" is a folder; choose an output file.";
    fs::path const folder = out.parent_path();
    // A bare name such as "part.nc" has an empty parent and passes, as it is relative to the
    // current folder.
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return "The folder \"" + folder.string() + "\" of the output file does not exist.";
    setTexts(definition, output);
    return std::string();
}

}  // namespace pathkit
