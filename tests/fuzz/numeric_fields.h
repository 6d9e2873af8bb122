#pragma once
// Every field of the register table that holds a number, for the targets that pick one by a byte
// of their input.
#include "driver/register_map.h"

#include <vector>

inline const std::vector<const driver::FieldSpec*>& numericFields() {
    static const std::vector<const driver::FieldSpec*> fields = [] {
        std::vector<const driver::FieldSpec*> all;
        for (const driver::RegisterGroup* group : driver::allRegisterGroups())
            for (const driver::FieldSpec& field : group->fields)
                if (field.kind != driver::WordKind::Text) all.push_back(&field);
        return all;
    }();
    return fields;
}
