#include "core/store/state_fields.h"

#include <cstring>

namespace core {

StateField::StateField(const char* name, RunTravel travel) : name_(name), travel_(travel) {
    StateFields::table().push_back(this);
}

void StateField::remap(std::any&, const QHash<const void*, Value>&) const {}

std::vector<StateField*>& StateFields::table() {
    // Made on first use: fields register during the start of the program,
    // in whatever order their files are set up.
    static std::vector<StateField*> fields;
    return fields;
}

const std::vector<StateField*>& StateFields::all() {
    return table();
}

void StateFields::resetAll() {
    for (StateField* field : table())
        field->reset();
}

const StateField* StateFields::find(const char* name) {
    for (const StateField* field : table()) {
        if (std::strcmp(field->name(), name) == 0)
            return field;
    }
    return nullptr;
}

}  // namespace core
