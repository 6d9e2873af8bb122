#pragma once
// Answers every file dialog of the windows with the path a test gives it (an empty path is a
// cancelled dialog), counts the questions and keeps the last filter; the dialog function in place
// before comes back when it ends.
#include "ui/common/file_dialog.h"

#include <QString>

#include <utility>

namespace uitest {

class FileAnswer {
public:
    explicit FileAnswer(QString answer = {}) : path(std::move(answer)) {
        m_previous = ui::setFileDialogFunction([this](QWidget*, ui::FileDialogKind, const QString&, const QString& filter) {
            ++asked;
            lastFilter = filter;
            return path;
        });
    }
    ~FileAnswer() { ui::setFileDialogFunction(m_previous); }
    FileAnswer(const FileAnswer&) = delete;
    FileAnswer& operator=(const FileAnswer&) = delete;

    QString path;
    int asked = 0;
    QString lastFilter;

private:
    ui::FileDialogFunction m_previous;
};

}  // namespace uitest
