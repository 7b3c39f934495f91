#include "Plugins/Operations/Sheets/PageModel.h"

#include "Common/Util/ParamNumbers.h"
#include "Component/Project.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace sheets {

std::string formatReal(double value)
{
    if (value == 0)
        return "0";
    for (int precision = 10; precision <= 17; ++precision) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << value;
        double back = 0;
        if (parseReal(out.str(), &back) && back == value)
            return out.str();
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
}

bool parseReal(std::string const& text, double* value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    if (in.fail() || !std::isfinite(v))
        return false;
    in >> std::ws;
    if (!in.eof())
        return false;
    *value = v;
    return true;
}

bool parseInteger(std::string const& text, int* value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long long v = 0;
    in >> v;
    if (in.fail() || v < -2147483647LL - 1 || v > 2147483647LL)
        return false;
    in >> std::ws;
    if (!in.eof())
        return false;
    *value = int(v);
    return true;
}

bool environmentSwitch(char const* name)
{
    char const* value = std::getenv(name);
    return value && *value;
}

namespace {

// The value in the type the set already holds for the name, where it can
// be held so: readers take a name's value in one type only.
util::ParamValue likeStored(util::ParamValue const& stored, util::ParamValue const& value)
{
    double number = 0;
    bool isNumber = true;
    if (int const* i = boost::get<int>(&value))
        number = *i;
    else if (double const* d = boost::get<double>(&value))
        number = *d;
    else if (!parseReal(boost::get<std::string>(value), &number))
        isNumber = false;
    if (boost::get<int>(&stored) && isNumber && number == std::floor(number) && std::fabs(number) < 2147483647.0)
        return int(number);
    if (boost::get<double>(&stored) && isNumber)
        return number;
    if (boost::get<std::string>(&stored) && !boost::get<std::string>(&value)) {
        if (int const* i = boost::get<int>(&value))
            return std::to_string(*i);
        return formatReal(number);
    }
    return value;
}

}  // namespace

OperationPageModel::OperationPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id)
    : m_project(std::move(project)), m_id(id)
{
}

OperationPageModel::~OperationPageModel() = default;

FieldSpec const* OperationPageModel::field(int id) const
{
    for (FieldSpec const& f : m_fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

boost::shared_ptr<CorvaneOperation> OperationPageModel::getOperation() const
{
    if (!m_project)
        return {};
    return boost::dynamic_pointer_cast<CorvaneOperation>(m_project->getComponent(m_id));
}

void OperationPageModel::addParamField(FieldSpec spec, std::string param, bool insertZero)
{
    Binding b;
    b.param = std::move(param);
    b.insertZero = insertZero;
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

void OperationPageModel::addMemberField(FieldSpec spec, std::function<int(CorvaneOperation const&)> get,
                                        std::function<void(CorvaneOperation&, int)> set)
{
    Binding b;
    b.get = std::move(get);
    b.set = std::move(set);
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

void OperationPageModel::addPlainField(FieldSpec spec)
{
    Binding b;
    b.exchanged = false;
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

bool OperationPageModel::exchanges(int id) const
{
    auto it = m_bindings.find(id);
    return it != m_bindings.end() && it->second.exchanged;
}

void OperationPageModel::updateControls(PageState&)
{
}

double OperationPageModel::number(std::string const& name, double fallback) const
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    return op ? util::readNumberParam(op->getParams(), name, fallback) : fallback;
}

PageState OperationPageModel::show()
{
    PageState state;
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return state;
    if (!m_project)
        return state;
    for (FieldSpec const& f : m_fields) {
        FieldState& s = state[f.id];
        Binding const& b = m_bindings[f.id];
        if (!exchanges(f.id))
            continue;
        if (b.get) {
            s.value = b.get(*op);
            s.text = std::to_string(s.value);
            continue;
        }
        if (b.insertZero && !op->getParams().hasParam(b.param))
            op->getParamsForWrite().setParam(b.param, 0.0);
        auto it = op->getParams().getParams().find(b.param);
        if (it == op->getParams().getParams().end())
            continue;
        if (std::string const* text = boost::get<std::string>(&it->second)) {
            s.text = *text;
            continue;
        }
        double const v = boost::get<int>(&it->second) ? *boost::get<int>(&it->second)
                                                      : *boost::get<double>(&it->second);
        s.value = int(v);
        s.text = (f.kind == FieldKind::Real) ? formatReal(v) : std::to_string(long(v));
    }
    // Fields left out of the exchange keep the state updateControls gives.
    updateControls(state);
    return state;
}

bool OperationPageModel::take(PageState const& shown, int* badField)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return true;
    for (FieldSpec const& f : m_fields) {
        if (!exchanges(f.id))
            continue;
        auto it = shown.find(f.id);
        if (it == shown.end())
            continue;
        FieldState const& s = it->second;
        Binding const& b = m_bindings[f.id];
        if (b.set) {
            int value = s.value;
            if (f.kind == FieldKind::Integer || f.kind == FieldKind::Spin) {
                if (!parseInteger(s.text, &value)) {
                    if (badField)
                        *badField = f.id;
                    return false;
                }
            }
            if (b.get(*op) != value)
                b.set(*op, value);
            continue;
        }
        util::ParamValue value;
        switch (f.kind) {
        case FieldKind::Real: {
            double v = 0;
            if (!parseReal(s.text, &v)) {
                if (badField)
                    *badField = f.id;
                return false;
            }
            value = v;
            break;
        }
        case FieldKind::Integer:
        case FieldKind::Spin: {
            int v = 0;
            if (!parseInteger(s.text, &v)) {
                if (badField)
                    *badField = f.id;
                return false;
            }
            value = v;
            break;
        }
        case FieldKind::Text:
            value = s.text;
            break;
        default:
            value = s.value;
            break;
        }
        auto old = op->getParams().getParams().find(b.param);
        if (old != op->getParams().getParams().end())
            value = likeStored(old->second, value);
        // Only a change is recorded: an unchanged page leaves no undo step.
        if (old == op->getParams().getParams().end() || !(old->second == value))
            op->getParamsForWrite().setParam(b.param, value);
    }
    return true;
}

bool OperationPageModel::synchronize(PageState const& shown, double factor)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return true;
    util::Parameterized const previous = op->getParams();
    // A field that is not a number keeps its stored value; the rest goes on.
    bool const taken = take(shown);
    op->synchronizeParameters(previous, factor);
    return taken;
}

void OperationPageModel::onActivate()
{
}

bool OperationPageModel::onDeactivate(PageState const& shown)
{
    return take(shown);
}

void OperationPageModel::onLeave(int, PageState const&)
{
}

void OperationPageModel::onClick(int, PageState const&)
{
}

void OperationPageModel::onSelect(int, int, PageState const&)
{
}

void OperationPageModel::onSpin(int, int, PageState const&)
{
}

}  // namespace sheets
