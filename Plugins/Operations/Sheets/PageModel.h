// The toolkit-free side of an operation property page: the fields it shows,
// how each is exchanged with the operation (its parameter set or one of its
// members), and the page's rules. The page keeps no pointer to the
// operation: it fetches it by identifier on every exchange, since aborting
// a transaction or undoing puts other objects into the project.
#pragma once

#include "Component/Component.h"
#include "Common/Util/Params.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CorvaneOperation;

namespace component {
class Project;
}

namespace sheets {

enum class FieldKind {
    Real,     // a number, typed (arithmetic allowed in the wx field)
    Integer,  // a whole number
    Text,
    Check,
    Choice,   // a drop list: the value is the item index
    Radio,    // a group of radio buttons: the value is the index
    Button,
    Spin      // an integer field with a spin button
};

struct FieldSpec {
    FieldSpec(int id_, FieldKind kind_, std::string label_, std::vector<std::string> items_ = {}, int column_ = 0,
              std::string group_ = {}, std::string suffix_ = {})
        : id(id_), kind(kind_), label(std::move(label_)), items(std::move(items_)), column(column_),
          group(std::move(group_)), suffix(std::move(suffix_))
    {
    }
    int id;
    FieldKind kind;
    std::string label;
    std::vector<std::string> items;  // Choice and Radio
    int column = 0;                  // 0 left, 1 right
    std::string group;               // the titled box it sits in, if any
    std::string suffix;              // a unit shown after the field ("%")
};

// What one control shows.
struct FieldState {
    std::string text;  // Real, Integer, Text, Spin; a Button's caption
    int value = 0;     // Check state, Choice or Radio index
    bool enabled = true;
    bool shown = true;
    bool readOnly = false;
    std::string label;  // a label other than the field's own, when set
};
typedef std::map<int, FieldState> PageState;

// "C" conventions: the shortest text of the value to fifteen significant
// digits, which reads back to it up to the noise of binary arithmetic.
std::string formatReal(double value);
// Whether typed shows as the stored value: taking it changes nothing.
bool sameShownValue(double stored, double typed);
bool parseReal(std::string const& text, double* value);
bool parseInteger(std::string const& text, int* value);

// Whether an environment variable is present and not empty.
bool environmentSwitch(char const* name);

class OperationPageModel {
public:
    OperationPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id);
    virtual ~OperationPageModel();

    virtual std::string title() const = 0;
    std::vector<FieldSpec> const& fields() const { return m_fields; }
    FieldSpec const* field(int id) const;

    boost::shared_ptr<component::Project> const& getProject() const { return m_project; }
    component::ComponentId getId() const { return m_id; }
    boost::shared_ptr<CorvaneOperation> getOperation() const;

    // The parameters shown in the controls, with the enable and show rules
    // applied. An empty state when the operation is gone.
    PageState show();
    // The controls taken into the operation, in the page's exchange order.
    // A refused field (not a number, or a value the page cannot take) is
    // left as it was and the rest taken: false, the first one's id in
    // *badField.
    bool take(PageState const& shown, int* badField = nullptr);
    // Only field id, as the exchange would take it.
    bool takeField(int id, PageState const& shown);

    // Why the page cannot take what field id shows ("Tool Diameter: \"abc\"
    // is not a number", or the check's message); empty when it can.
    std::string refusal(int id, PageState const& shown) const;
    // The first refused field of the page: its message, its id in *badField.
    std::string refusal(PageState const& shown, int* badField = nullptr) const;
    // Copy of the parameters, take, synchronizeParameters(copy, factor);
    // what take answered.
    bool synchronize(PageState const& shown, double factor = 1.0);

    // The page comes to the front.
    virtual void onActivate();
    // The page is left (also by the sheet's OK): false keeps it up, as a
    // refused field does.
    virtual bool onDeactivate(PageState const& shown);
    // A field lost the focus (with a value not refused), a check box or
    // button was clicked, a choice or radio changed, a spin button moved by
    // delta (+1 up). A field without a rule of its own is taken as it is
    // left, so that what it shows is what the operation holds.
    virtual void onLeave(int id, PageState const& shown);
    virtual void onClick(int id, PageState const& shown);
    virtual void onSelect(int id, int index, PageState const& shown);
    virtual void onSpin(int id, int delta, PageState const& shown);

protected:
    // A field bound to a parameter of the set.
    void addParamField(FieldSpec spec, std::string param, bool insertZero = false);
    // A field bound to an int of the operation.
    void addMemberField(FieldSpec spec, std::function<int(CorvaneOperation const&)> get,
                        std::function<void(CorvaneOperation&, int)> set);
    // A field the page handles itself: shown by updateControls only.
    void addPlainField(FieldSpec spec);

    // Whether field id takes part in the exchange now.
    virtual bool exchanges(int id) const;
    // Why value, shown in numeric field id, cannot be taken; empty when it
    // can. The page's range rules; shown holds the other fields.
    virtual std::string valueRefusal(int id, double value, PageState const& shown) const;
    // The field's name as the user reads it in messages.
    std::string fieldName(int id) const;
    // Enables, disables, hides and fills controls from the current values.
    virtual void updateControls(PageState& state);

    // Parameter reads with a fallback when absent (ints and reals alike).
    double number(std::string const& name, double fallback = 0.0) const;

private:
    struct Binding {
        std::string param;
        bool insertZero = false;
        std::function<int(CorvaneOperation const&)> get;
        std::function<void(CorvaneOperation&, int)> set;
        bool exchanged = true;
    };
    bool takeFields(PageState const& shown, int* badField, int only);

    boost::shared_ptr<component::Project> m_project;
    component::ComponentId m_id;
    std::vector<FieldSpec> m_fields;
    std::map<int, Binding> m_bindings;
};

}  // namespace sheets
