/*
 * Turns toolpath files of two formats into operations that carry ready-made records. An XML file
 * is read straight into the records; CLSF text goes line by line through ClReader, which keeps
 * state between lines: a CIRCLE line only prepares an arc that the next accepted GOTO line turns
 * into records, and TLDATA values wait until parseCLSF collects them. Both loaders work inside the
 * callback given to loadInTransaction and finish reading before addImportedOperation touches the
 * project.
 */
#include "Plugins/Operations/ToolpathImport.h"

#include "Common/Util/MathConstants.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Exchange/CustomRecordText.h"
#include "Plugins/Operations/JobFiles.h"

#include "Common/Util/XmlArchiveInput.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/make_shared.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace operations {

namespace {

char const* const importedOperationName = "Imported Operation";

bool isBlank(char c)
{
    return c != '\r' && c != '\n' && std::isspace(static_cast<unsigned char>(c));
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A list of numbers separated by commas, each made of characters that are
// neither white space nor commas; blanks may come before every number but
// the last, and nothing after it. False when the text is no such list.
bool readNumberList(std::string const& text, std::vector<double>* numbers)
{
    numbers->clear();
    std::size_t at = 0;
    for (;;) {
        std::size_t const comma = text.find(',', at);
        bool const last = comma == std::string::npos;
        std::size_t begin = at;
        // "1, 2,3" gives 1, 2 and 3, while in "1,2, 3" the last field begins with a blank and the
        // whole list is refused.
        if (!last)
            while (begin < comma && isBlank(text[begin]))
                ++begin;
        std::size_t const end = last ? text.size() : comma;
        // An empty field, as in "1,,2" or after a trailing comma, refuses the list. Numbers may
        // then hold the fields before it, so callers test the result first.
        if (begin == end)
            return false;
        for (std::size_t i = begin; i < end; ++i)
            if (isSpace(text[i]))
                return false;
        // Text that is no number reads as 0, as in the files' own readers.
        numbers->push_back(std::strtod(text.substr(begin, end - begin).c_str(), nullptr));
        if (last)
            return true;
        at = comma + 1;
    }
}

// A text shorter than the prefix compares unequal rather than throwing, and rest is written only
// on a match.
bool startsWith(std::string const& text, char const* prefix, std::string* rest)
{
    std::string::size_type const n = std::char_traits<char>::length(prefix);
    if (text.compare(0, n, prefix) != 0)
        return false;
    *rest = text.substr(n);
    return true;
}

// Interprets the lines of one CLSF text. They must come in file order, since a move starts where
// the previous GOTO ended. The records belong to the caller and must outlive the reader.
class ClReader {
public:
    explicit ClReader(exchange::ToolpathRecords& records) : m_records(records) {}

    void readLine(std::string const& line)
    {
        std::string rest;
        std::vector<double> n;
        if (startsWith(line, "CIRCLE/", &rest)) {
            if (readNumberList(rest, &n) && n.size() >= 7)
                onCircle(n);
        } else if (startsWith(line, "GOTO/", &rest)) {
            if (readNumberList(rest, &n) && n.size() >= 3)
                onGoto(geom::PointNd<3>(n[0], n[1], n[2]));
        } else if (startsWith(line, "TLDATA/", &rest)) {
            // A word (the tool kind), blanks, a comma, the numbers.
            std::size_t i = 0;
            // "MILL,10.0,1.5" stops i at the first comma and leaves "10.0,1.5" for the list:
            // diameter 10, corner radius 1.5. Without a leading word the line is ignored, and a
            // later accepted TLDATA line replaces the values of an earlier one.
            while (i < rest.size() && rest[i] != ',' && !isSpace(rest[i]))
                ++i;
            std::size_t j = i;
            while (j < rest.size() && isBlank(rest[j]))
                ++j;
            if (i > 0 && j < rest.size() && rest[j] == ',' && readNumberList(rest.substr(j + 1), &n) &&
                n.size() >= 2) {
                m_diameter = n[0];
                m_cornerRadius = n[1];
                m_hasToolData = true;
            }
        }
        // RAPID and every other line change nothing.
    }

    double diameter() const { return m_hasToolData ? m_diameter : 0.0; }
    double cornerRadius() const { return m_hasToolData ? m_cornerRadius : 0.0; }

private:
    void onCircle(std::vector<double> const& n)
    {
        m_centre = geom::PointNd<2>(n[0], n[1]);
        m_axis = geom::VecNd<3>(n[3], n[4], n[5]);
        m_radius = n[6];
        m_arcNext = true;
    }

    void onGoto(geom::PointNd<3> const& p)
    {
        // The first point has no known start, so it becomes a rapid move even after a CIRCLE line,
        // whose arc is then dropped.
        if (m_records.Records.empty()) {
            m_records.Records.push_back(exchange::RapidMove{p});
        } else if (m_arcNext) {
            appendArc(p);
        } else {
            m_records.Records.push_back(exchange::LinearMove{p});
        }
        m_current = p;
        m_arcNext = false;
    }

    // The records hold arcs in XY of at most half a turn; an arc about
    // another axis is kept as its chord.
    void appendArc(geom::PointNd<3> const& end)
    {
        double const axisLength = std::sqrt(m_axis[0] * m_axis[0] + m_axis[1] * m_axis[1] + m_axis[2] * m_axis[2]);
        // The Z part is measured against the axis length, so the axis need not be a unit vector.
        // The negated comparisons also send values that are not numbers to the straight line.
        if (!(axisLength > 0.0) || std::fabs(m_axis[2]) < 1e-6 * axisLength || !(m_radius > 0.0)) {
            m_records.Records.push_back(exchange::LinearMove{end});
            return;
        }
        bool const ccw = m_axis[2] > 0.0;
        geom::PointNd<3> const& start = m_current;
        double const a0 = std::atan2(start[1] - m_centre[1], start[0] - m_centre[0]);
        double const a1 = std::atan2(end[1] - m_centre[1], end[0] - m_centre[0]);
        double sweep = ccw ? a1 - a0 : a0 - a1;
        // fmod keeps the sign of its argument, so a negative sweep still needs a turn added.
        // Counter-clockwise from 3.0 to -3.0 gives -6.0, then 0.283: the short way across the seam
        // of atan2.
        sweep = std::fmod(sweep, 2.0 * util::pi);
        if (sweep < 0.0)
            sweep += 2.0 * util::pi;
        // Back at its start: the whole circle.
        if (start[0] == end[0] && start[1] == end[1])
            sweep = 2.0 * util::pi;
        // An end point and a radius do not tell a long arc from a short one, so a sweep beyond
        // half a turn is split at its middle angle. A counter-clockwise sweep of 4.712 from angle
        // 0 puts mid at 2.356, and both halves turn 2.356. The 1e-9 keeps a half circle whole
        // despite rounding, and the mean height lets a helix climb evenly.
        if (sweep > util::pi + 1e-9) {
            double const am = ccw ? a0 + 0.5 * sweep : a0 - 0.5 * sweep;
            geom::PointNd<3> const mid(m_centre[0] + m_radius * std::cos(am), m_centre[1] + m_radius * std::sin(am),
                                       0.5 * (start[2] + end[2]));
            appendArcRecord(mid, ccw);
        }
        appendArcRecord(end, ccw);
    }

    void appendArcRecord(geom::PointNd<3> const& end, bool ccw)
    {
        if (ccw) {
            exchange::Arc<0> arc;
            arc.endPt = end;
            arc.radius = m_radius;
            m_records.Records.push_back(arc);
        } else {
            exchange::Arc<1> arc;
            arc.endPt = end;
            arc.radius = m_radius;
            m_records.Records.push_back(arc);
        }
    }

    exchange::ToolpathRecords& m_records;
    // The end of the last accepted GOTO. appendArc reads it only once a record exists, and
    // parseCLSF starts with an empty list, so a move has set it by then.
    geom::PointNd<3> m_current;
    geom::PointNd<2> m_centre;
    geom::VecNd<3> m_axis;
    double m_radius = 0.0;
    bool m_arcNext = false;
    double m_diameter = 0.0;
    double m_cornerRadius = 0.0;
    bool m_hasToolData = false;
};

boost::shared_ptr<component::OperationComponent> addImportedOperation(
    plugin::ProjectPtr const& project, boost::shared_ptr<exchange::ToolpathRecords> const& records,
    util::Parameterized const& params)
{
    // A plain OperationComponent: none of the casts in exportOperationsToXML match it, so it gets
    // no job file on export.
    boost::shared_ptr<component::OperationComponent> operation = boost::make_shared<component::OperationComponent>();
    project->addComponent(operation);
    operation->getParamsForWrite().mergeParams(params);
    operation->updateToolpathRecords(records);
    return operation;
}

std::string toolpathFileFailure(std::string const& path)
{
    return "Cannot load the toolpath file \"" + path + "\"";
}

}  // namespace

void readToolpathRecordsXML(std::istream& in, exchange::ToolpathRecords& records)
{
    util::XmlArchiveInput archive(in);
    archive.read("pRecords", records);
}

void parseCLSF(std::istream& in, double& diameter, double& cornerRadius,
               boost::shared_ptr<exchange::ToolpathRecords>& records)
{
    records = boost::make_shared<exchange::ToolpathRecords>();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = text.substr(0, text.find('\0'));
    ClReader reader(*records);
    std::size_t at = 0;
    while (at < text.size()) {
        // Blank lines and blanks at the start of a line are skipped.
        while (at < text.size() && isSpace(text[at]))
            ++at;
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            reader.readLine(text.substr(at, end - at));
        // Leaves the position on the line break, which the skipping loop consumes in the next
        // round, so "\n" and "\r\n" end a line alike.
        at = end;
    }
    // Without a move the caller's values stay. With one, both are overwritten, by 0 when no TLDATA
    // line was accepted.
    if (!records->Records.empty()) {
        diameter = reader.diameter();
        cornerRadius = reader.cornerRadius();
    }
}

void loadToolpathXMLFile(plugin::ProjectPtr const& project, std::string const& path)
{
    loadInTransaction(project, "Load Toolpath XML", toolpathFileFailure(path), [&] {
        std::ifstream in = util::openInputFile(path);
        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        readToolpathRecordsXML(in, *records);

        util::Parameterized params;
        params.setParam("Name", std::string(importedOperationName));
        params.setParam("Tool Diameter", 0.5);
        params.setParam("Tool Corner Radius", 0.0);
        params.setParam("Feedrate", 100.0);
        // Tool data, when the file carries it, leads the records.
        auto taggedValue = [&](std::size_t index, char const* tag) {
            double value = 0.0;
            // The pointer form of boost::get gives null for a record of another type, so the
            // parameter keeps the value set above. The tag is both the text sought and the
            // parameter name.
            if (auto custom = boost::get<exchange::CustomRecord>(&records->Records[index]))
                if (exchange::customRecordValue(custom->string, tag, value))
                    params.setParam(tag, value);
        };
        // Both positions are fixed, diameter at 0 and corner radius at 1; the size test keeps
        // index 1 valid.
        if (records->Records.size() >= 2) {
            taggedValue(0, "Tool Diameter");
            taggedValue(1, "Tool Corner Radius");
        }
        addImportedOperation(project, records, params);
    });
}

void loadToolpathCLSFFile(plugin::ProjectPtr const& project, std::string const& path)
{
    loadInTransaction(project, "Load Toolpath CLSF", toolpathFileFailure(path), [&] {
        std::ifstream in = util::openInputFile(path);
        double diameter = 0.5;
        double cornerRadius = 0.0;
        boost::shared_ptr<exchange::ToolpathRecords> records;
        parseCLSF(in, diameter, cornerRadius, records);
        // Thrown before addImportedOperation is reached, so a file without moves adds no
        // operation.
        if (records->Records.empty())
            throw std::runtime_error("it holds no GOTO/ moves");
        util::Parameterized params;
        params.setParam("Name", std::string(importedOperationName));
        params.setParam("Tool Diameter", diameter);
        params.setParam("Tool Corner Radius", cornerRadius);
        addImportedOperation(project, records, params);
    });
}

int loadToolpathXML(plugin::ProjectPtr const& project)
{
    return loadChosenFile(project, [&](std::string const& path) { loadToolpathXMLFile(project, path); });
}

int loadToolpathCLSF(plugin::ProjectPtr const& project)
{
    return loadChosenFile(project, [&](std::string const& path) { loadToolpathCLSFFile(project, path); });
}

}  // namespace operations
