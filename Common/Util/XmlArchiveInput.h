// Reading an XML archive from a file nobody vouches for.
#pragma once

#include <boost/archive/xml_iarchive.hpp>

#include <exception>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

namespace util {

// boost 1.74 checks each closing tag against the name it expects by indexing
// that name at the closing tag's length, so a long closing tag in a damaged
// file reads past the name: far enough past it, the read crashes. Here the
// whole text is read first and every closing tag must close the element it
// ends; boost's own comparison is turned off. Throws std::runtime_error on a
// mismatched tag; boost's exceptions for everything else pass through.
class XmlArchiveInput {
public:
    explicit XmlArchiveInput(std::istream& in);
    // boost parses the archive's end tag while its reader is destroyed,
    // where a damaged end (text cut short, or more than the reader read)
    // throws and ends the program: the end tag is left unread.
    ~XmlArchiveInput();
    XmlArchiveInput(XmlArchiveInput const&) = delete;
    XmlArchiveInput& operator=(XmlArchiveInput const&) = delete;

    boost::archive::xml_iarchive& archive() { return *m_archive; }

    // Reads the one top-level element; std::runtime_error saying what went
    // wrong (archiveFailureText) and near which byte.
    template <class T>
    void read(char const* name, T& t)
    {
        try {
            *m_archive >> boost::serialization::make_nvp(name, t);
        } catch (std::exception const& e) {
            failed(e);
        }
    }

private:
    [[noreturn]] void failed(std::exception const& e);

    std::istringstream m_text;
    std::unique_ptr<boost::archive::xml_iarchive> m_archive;
};

// Throws std::runtime_error when a closing tag of text does not close the
// element it ends, a tag is cut off, or an element's <count> is larger than
// the items it holds (also when the text ends inside it). Elements still
// open at the end are otherwise left to the reader, which fails only if it
// needs what is missing.
void checkXmlTagsMatch(std::string const& text);

// The file at path, opened for reading; std::runtime_error saying why when
// it cannot be read (it does not exist, is a folder, may not be read).
std::ifstream openInputFile(std::string const& path);

// What went wrong while an archive was read, for a message. boost's stream
// errors carry whatever system error happened last, which has nothing to do
// with the file: their text says what the stream error means instead.
std::string archiveFailureText(std::exception const& e);

}  // namespace util
