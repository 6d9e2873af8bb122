#pragma once
// The jobs of a window's forms: a "读取" that shows each group read in its form, and a "配置"
// that takes every form before it writes the first group.
#include "ui/forms/group_form.h"
#include "ui/session/group_jobs.h"

#include <optional>
#include <vector>

class QWidget;

namespace ui {

class DriverSession;

struct FormToRead {
    GroupForm* form;
    Need need = Need::Required;
};

// Reads the forms' groups as readGroupsJob does; on success each group read is shown in its form
// (an optional one only when it was read), then shown follows on the page's thread.
LineJob readFormsJob(DriverSession& session, QWidget* page, std::vector<FormToRead> forms, GroupsShown shown,
                     AfterSuccess after = AfterSuccess::Nothing);

// Takes every form, in order, before anything is sent; nothing after a refused field. The job
// writes the groups in that order, each only after the one before it succeeded.
std::optional<LineJob> configureFormsJob(DriverSession& session, QWidget* page, std::vector<const GroupForm*> forms,
                                         AfterSuccess after = AfterSuccess::Nothing);

}  // namespace ui
