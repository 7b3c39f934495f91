/*
 * Moves values between an operation's parameters and the text and index states of a sheet page,
 * and holds the number formatting and parsing this needs. A derived page registers its fields with
 * a binding; show fills a page state from the operation and lets updateControls finish it, while
 * take and takeField check each field through refusal and store only what changed. synchronize
 * wraps a take with a copy of the earlier parameters, which the operation needs for
 * synchronizeParameters. The event handlers at the end are defaults that a page overrides where it
 * needs more than storing a field.
 */
#include "Plugins/Operations/Sheets/PageModel.h"

#include "Common/Util/ParamNumbers.h"
#include "Component/Project.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace sheets {

// Writes the shortest text for the value after rounding to fifteen digits. Sizes from 1e-9 up to
// but not including 1e15 come out in plain decimals, others with an exponent. Negative zero gives
// "0", and infinities and NaN get the library's text.
std::string formatReal(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0" : std::to_string(value);
    // Fifteen significant digits hold every value typed as a decimal; the
    // digits beyond are the noise of arithmetic on it (0.15 x 12 gives
    // 1.7999999999999998), which the text leaves out.
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.15g", value);
    // strtod reads under the same C locale that snprintf wrote with, so a decimal comma survives
    // this round trip; to_chars afterwards writes a point in any locale.
    double const clean = std::strtod(rounded, nullptr);
    double const magnitude = std::fabs(clean);
    char buffer[64];
    std::to_chars_result const r =
        magnitude >= 1e-9 && magnitude < 1e15
            ? std::to_chars(buffer, buffer + sizeof buffer, clean, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, clean, std::chars_format::scientific);
    // to_chars adds no terminating zero, so the end of the text has to come from r.ptr.
    return std::string(buffer, r.ptr);
}

// Comparing the texts makes a stored 1.7999999999999998 equal to a typed 1.8, since both show as
// "1.8".
bool sameShownValue(double stored, double typed)
{
    return stored == typed || formatReal(stored) == formatReal(typed);
}

// Accepts one number with optional blanks around it and leaves *value alone on failure. The
// classic locale fixes the point as decimal sign: "1.5" is read, while "1,5" stops at the comma
// and is refused, as is "12 mm".
bool parseReal(std::string const& text, double* value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    if (in.fail() || !std::isfinite(v))
        return false;
    in >> std::ws;
    // Tests eof rather than fail, because skipping blanks on an already exhausted stream can set
    // the fail state although the text was good.
    if (!in.eof())
        return false;
    *value = v;
    return true;
}

// Reads into a wider type first, so 3000000000 is refused by the range test instead of being cut
// down to an int. "2.5" is refused too, because ".5" is left over.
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

// Unset and empty both count as off; any other text is on, even "0".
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
    // An integer entry accepts only whole numbers in range: 4.0 becomes 4, while 4.5 falls through
    // to the end and is returned in its own type.
    if (boost::get<int>(&stored) && isNumber && number == std::floor(number) && std::fabs(number) < 2147483647.0)
        return int(number);
    if (boost::get<double>(&stored) && isNumber)
        return number;
    // A text entry gets the number in written form, 0.5 as "0.5", so readers that expect text
    // still find it.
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

// Returns null for an unknown id. The pointer leads into m_fields, so do not keep it while fields
// are still being added.
FieldSpec const* OperationPageModel::field(int id) const
{
    for (FieldSpec const& f : m_fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

// Looked up on every call instead of being cached. The result is null without a project, without a
// component of that id, or when the component is of another type; callers have to test it.
boost::shared_ptr<CorvaneOperation> OperationPageModel::getOperation() const
{
    if (!m_project)
        return {};
    return boost::dynamic_pointer_cast<CorvaneOperation>(m_project->getComponent(m_id));
}

// Bindings are keyed by id, so each id may be registered once per page: a second call would
// replace the binding but still add another field.
void OperationPageModel::addParamField(FieldSpec spec, std::string param, bool insertZero)
{
    Binding b;
    b.param = std::move(param);
    b.insertZero = insertZero;
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

// Both functions are required: show tests for get, and takeFields tests for set and then calls get
// to see whether the value changed.
void OperationPageModel::addMemberField(FieldSpec spec, std::function<int(CorvaneOperation const&)> get,
                                        std::function<void(CorvaneOperation&, int)> set)
{
    Binding b;
    b.get = std::move(get);
    b.set = std::move(set);
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

// The binding exists but is marked as not exchanged, so filling the field is left to
// updateControls and storing it to the event handlers.
void OperationPageModel::addPlainField(FieldSpec spec)
{
    Binding b;
    b.exchanged = false;
    m_bindings[spec.id] = b;
    m_fields.push_back(std::move(spec));
}

// A derived page can override this to suspend a field for a while; it is asked anew for each
// field, and so reflects flags stored earlier in the same pass.
bool OperationPageModel::exchanges(int id) const
{
    auto it = m_bindings.find(id);
    return it != m_bindings.end() && it->second.exchanged;
}

void OperationPageModel::updateControls(PageState&)
{
}

// Gives the fallback when there is no operation, so callers can use it without a test of their
// own.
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
        // Creates an entry even for a field that is skipped below, so each declared field is
        // present in the state.
        FieldState& s = state[f.id];
        Binding const& b = m_bindings[f.id];
        if (!exchanges(f.id))
            continue;
        if (b.get) {
            s.value = b.get(*op);
            s.text = std::to_string(s.value);
            continue;
        }
        // Here showing a page writes to the operation; the test for an existing parameter limits
        // this to the first time.
        if (b.insertZero && !op->getParams().hasParam(b.param))
            op->getParamsForWrite().setParam(b.param, 0.0);
        auto it = op->getParams().getParams().find(b.param);
        // A missing parameter leaves the field blank.
        if (it == op->getParams().getParams().end())
            continue;
        if (std::string const* text = boost::get<std::string>(&it->second)) {
            s.text = *text;
            continue;
        }
        // Text was handled above, so the value is an int or else a double. The index is cut to a
        // whole number: 2.7 gives a value of 2, while a Real field still shows "2.7".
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
    // 0 stands for all fields, so no field may use 0 as its id.
    return takeFields(shown, badField, 0);
}

bool OperationPageModel::takeField(int id, PageState const& shown)
{
    return takeFields(shown, nullptr, id);
}

// Shared by take and takeField. A refused field does not stop the loop: the good ones after it are
// still stored, and the result is false. Without an operation there is nothing to refuse, hence
// true.
bool OperationPageModel::takeFields(PageState const& shown, int* badField, int only)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return true;
    bool taken = true;
    auto refuse = [&](int id) {
        // Only the first refused field is reported, so a caller can lead the user to the topmost
        // one.
        if (taken && badField)
            *badField = id;
        taken = false;
    };
    for (FieldSpec const& f : m_fields) {
        if ((only != 0 && f.id != only) || !exchanges(f.id))
            continue;
        auto it = shown.find(f.id);
        // A field absent from the page state is left as stored, so callers may pass a partial
        // state.
        if (it == shown.end())
            continue;
        FieldState const& s = it->second;
        Binding const& b = m_bindings[f.id];
        bool const numeric = f.kind == FieldKind::Real || f.kind == FieldKind::Integer || f.kind == FieldKind::Spin;
        // A refused value never reaches the operation; the field keeps
        // showing it until it is mended.
        if (numeric && !refusal(f.id, shown).empty()) {
            refuse(f.id);
            continue;
        }
        if (b.set) {
            int value = s.value;
            if (f.kind == FieldKind::Integer || f.kind == FieldKind::Spin)
                parseInteger(s.text, &value);
            // The setter runs only on a real change, because setters may record a snapshot of the
            // operation.
            if (b.get(*op) != value)
                b.set(*op, value);
            continue;
        }
        util::ParamValue value;
        switch (f.kind) {
        case FieldKind::Real: {
            double v = 0;
            parseReal(s.text, &v);
            value = v;
            break;
        }
        case FieldKind::Integer:
        case FieldKind::Spin: {
            int v = 0;
            parseInteger(s.text, &v);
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
        // Converts to the stored type before comparing; otherwise an int 3 and a double 3.0 would
        // count as different.
        if (old != op->getParams().getParams().end()) {
            value = likeStored(old->second, value);
            // The text of a stored value reads back to it only up to the
            // digits shown: an untouched field changes nothing.
            double const* stored = boost::get<double>(&old->second);
            double const* typed = boost::get<double>(&value);
            if (stored && typed && sameShownValue(*stored, *typed))
                continue;
        }
        // Only a change is recorded: an unchanged page leaves no undo step.
        if (old == op->getParams().getParams().end() || !(old->second == value))
            op->getParamsForWrite().setParam(b.param, value);
    }
    return taken;
}

// Builds the name for messages from the label: leading blanks, repeated blanks and the closing
// colon go, so " Final Step Height:" becomes "Final Step Height". An empty label gives way to the
// parameter name.
std::string OperationPageModel::fieldName(int id) const
{
    FieldSpec const* f = field(id);
    std::string name;
    if (f)
        for (char c : f->label)
            if (!(c == ' ' && (name.empty() || name.back() == ' ')))
                name += c;
    while (!name.empty() && (name.back() == ':' || name.back() == ' '))
        name.pop_back();
    if (name.empty()) {
        auto it = m_bindings.find(id);
        if (it != m_bindings.end())
            name = it->second.param;
    }
    return name;
}

// An empty result means the field is acceptable. Check, choice, radio and text fields always pass,
// as do fields outside the exchange or absent from the state.
std::string OperationPageModel::refusal(int id, PageState const& shown) const
{
    FieldSpec const* f = field(id);
    auto it = shown.find(id);
    if (!f || it == shown.end() || !exchanges(id))
        return {};
    if (f->kind != FieldKind::Real && f->kind != FieldKind::Integer && f->kind != FieldKind::Spin)
        return {};
    std::string const& text = it->second.text;
    // A field whose parameter the operation lacks shows nothing and takes
    // nothing.
    auto binding = m_bindings.find(id);
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (text.empty() && op && binding != m_bindings.end() && !binding->second.get &&
        !op->getParams().hasParam(binding->second.param))
        return {};
    double value = 0;
    int whole = 0;
    // Only Real fields allow fractions. For a cut width of "abc" the message reads: Cut Width:
    // "abc" is not a number.
    if (f->kind == FieldKind::Real ? !parseReal(text, &value) : !parseInteger(text, &whole)) {
        std::string const what = text.empty() ? "An empty field" : "\"" + text + "\"";
        return fieldName(id) + ": " + what +
               (f->kind == FieldKind::Real ? " is not a number." : " is not a whole number.");
    }
    if (f->kind != FieldKind::Real)
        value = whole;
    return valueRefusal(id, value, shown);
}

// Goes through the fields as declared and stops at the first refusal; badField is left untouched
// when all are accepted.
std::string OperationPageModel::refusal(PageState const& shown, int* badField) const
{
    for (FieldSpec const& f : m_fields) {
        std::string why = refusal(f.id, shown);
        if (!why.empty()) {
            if (badField)
                *badField = f.id;
            return why;
        }
    }
    return {};
}

std::string OperationPageModel::valueRefusal(int, double, PageState const&) const
{
    return {};
}

bool OperationPageModel::synchronize(PageState const& shown, double factor)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return true;
    // Must be copied before the take below, or the operation would be given the new values as its
    // previous ones.
    util::Parameterized const previous = op->getParams();
    // A field that is not a number keeps its stored value; the rest goes on.
    bool const taken = take(shown);
    op->synchronizeParameters(previous, factor);
    return taken;
}

void OperationPageModel::onActivate()
{
}

// Good fields are stored even when the result is false because of a bad one.
bool OperationPageModel::onDeactivate(PageState const& shown)
{
    return take(shown);
}

void OperationPageModel::onLeave(int id, PageState const& shown)
{
    takeField(id, shown);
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
