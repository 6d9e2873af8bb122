/*
 * Builds the read and write jobs for a window's forms. The read job relies on the reads arriving
 * in the order the groups were listed, so reads[i] belongs to forms[i]. The configure job takes
 * every form before any write is built, and returns nothing as soon as one refuses.
 */
#include "ui/forms/form_jobs.h"

namespace ui {

LineJob readFormsJob(DriverSession& session, QWidget* page, std::vector<FormToRead> forms, GroupsShown shown,
                     AfterSuccess after) {
    std::vector<GroupToRead> groups;
    for (const FormToRead& read : forms) groups.push_back({&read.form->group(), read.need});
    auto showForms = [forms = std::move(forms), shown = std::move(shown)](const std::vector<GroupRead>& reads) {
        // A failed read, such as an optional group that was not read, leaves its form as it was.
        for (std::size_t index = 0; index < reads.size(); ++index)
            if (reads[index].ok()) forms[index].form->show(reads[index].words.data());
        if (shown) shown(reads);
    };
    return readGroupsJob(session, page, std::move(groups), std::move(showForms), after);
}

std::optional<LineJob> configureFormsJob(DriverSession& session, QWidget* page, std::vector<const GroupForm*> forms,
                                         AfterSuccess after) {
    std::vector<GroupWrite> writes;
    for (const GroupForm* form : forms) {
        const std::optional<GroupWords> words = form->take(page);
        if (!words) return std::nullopt;
        writes.push_back({&form->group(), *words});
    }
    return writeGroupsJob(session, page, std::move(writes), after);
}

}  // namespace ui
