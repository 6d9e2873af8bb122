#include "ui/common/data_exchange.h"

#include "ui/common/message_box.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ui {
namespace {

// The number's characters without surrounding blanks and without a leading '+', which
// std::from_chars does not take. Empty when nothing is left.
std::string numberCharacters(const QString& text) {
    std::string chars = text.trimmed().toStdString();
    if (chars.size() > 1 && chars[0] == '+' && chars[1] != '-' && chars[1] != '+') chars.erase(chars.begin());
    return chars;
}

template <typename T>
std::optional<T> parseWhole(const std::string& chars) {
    if (chars.empty()) return std::nullopt;
    T value{};
    const char* end = chars.data() + chars.size();
    auto [stop, error] = std::from_chars(chars.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

QString shortFloat(double value) { return QString::asprintf("%.6g", value); }

// Stops typing past a field's character limit. QLineEdit::setText does not apply a validator,
// whereas setText cuts the text to maxLength: a threshold of 100 shown in a two-character field
// would read 10, and the next configure would write 10.
class LengthLimit final : public QValidator {
    Q_OBJECT

public:
    LengthLimit(int maxChars, QObject* parent) : QValidator(parent), m_maxChars(maxChars) {}
    void setMaxChars(int maxChars) { m_maxChars = maxChars; }
    State validate(QString& input, int&) const override { return input.size() > m_maxChars ? Invalid : Acceptable; }

private:
    int m_maxChars;
};

// The validator refuses an edit only when the text before it was within the limit, so a longer
// value the program showed is also kept from growing by maxLength, set to its own length. A
// field with a validator of its window's own keeps it and gets the maxLength only.
void limitTyping(QLineEdit* edit, int maxChars, const QString& shown) {
    edit->setMaxLength(std::max(maxChars, static_cast<int>(shown.size())));
    if (auto* limit = edit->findChild<LengthLimit*>(QString(), Qt::FindDirectChildrenOnly))
        limit->setMaxChars(maxChars);
    else if (edit->validator() == nullptr)
        edit->setValidator(new LengthLimit(maxChars, edit));
}

// The signals a value shown in the button would send: its own, its group's, and those of the
// buttons that checking it unchecks.
class HeldButtonSignals {
public:
    explicit HeldButtonSignals(QAbstractButton* box) {
        hold(box);
        if (QButtonGroup* group = box->group()) {
            hold(group);
            if (group->exclusive())
                for (QAbstractButton* other : group->buttons()) hold(other);
        } else if (box->autoExclusive() && box->parentWidget() != nullptr) {
            for (auto* other : box->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                if (other->autoExclusive()) hold(other);
        }
    }

private:
    void hold(QObject* object) {
        if (!object->signalsBlocked()) m_blockers.emplace_back(object);
    }

    std::vector<QSignalBlocker> m_blockers;
};

}  // namespace

std::optional<double> parseFloatText(const QString& text) {
    std::optional<double> value = parseWhole<double>(numberCharacters(text));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // A float member cannot hold more; larger values would become infinite.
    if (std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parseIntegerText(const QString& text) {
    return parseWhole<std::int32_t>(numberCharacters(text));
}

std::optional<std::uint32_t> parseUnsignedText(const QString& text) {
    std::string chars = numberCharacters(text);
    if (!chars.empty() && chars.front() == '-') return std::nullopt;
    return parseWhole<std::uint32_t>(chars);
}

QString notANumberPrompt() { return QStringLiteral("请键入一个数。"); }
QString notAnIntegerPrompt() { return QStringLiteral("请键入一个整数。"); }
QString notAnUnsignedPrompt() { return QStringLiteral("“请填入一个正整数。”"); }
QString floatRangePrompt(double min, double max) {
    return QStringLiteral("“请填入一个在%1和%2之间的数字。”").arg(shortFloat(min), shortFloat(max));
}
QString integerRangePrompt(std::int32_t min, std::int32_t max) {
    return QStringLiteral("“请填入一个在%1和%2之间的整数。”").arg(min).arg(max);
}
QString tooLongPrompt(int maxChars) { return QStringLiteral("“请填入不多于%1个的字符。”").arg(maxChars); }

void DataExchange::show(QLineEdit* edit, const QString& text) {
    const QSignalBlocker held(edit);
    edit->setText(text);
}

void DataExchange::fail(QLineEdit* edit, const QString& prompt) {
    m_failed = true;
    messageBox(m_window, prompt, MessageIcon::Warning);
    edit->setFocus();
    edit->selectAll();
}

void DataExchange::text(QLineEdit* edit, QString& value, int maxChars) {
    if (m_failed) return;
    if (!m_collect) {
        const QSignalBlocker held(edit);
        if (maxChars > 0) limitTyping(edit, maxChars, value);
        edit->setText(value);
        return;
    }
    const QString typed = edit->text();
    if (maxChars > 0 && typed.size() > maxChars) return fail(edit, tooLongPrompt(maxChars));
    value = typed;
}

void DataExchange::comboIndex(QComboBox* combo, int& index) {
    if (m_failed) return;
    if (m_collect) {
        index = combo->currentIndex();
        return;
    }
    const QSignalBlocker held(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DataExchange::checkState(QAbstractButton* box, int& state) {
    if (m_failed) return;
    if (m_collect) {
        state = box->isChecked() ? 1 : 0;
        return;
    }
    const HeldButtonSignals held(box);
    box->setChecked(state != 0);
}

void DataExchange::floatNumber(QLineEdit* edit, float& value) {
    if (m_failed) return;
    if (!m_collect) return show(edit, shortFloat(value));
    std::optional<double> parsed = parseFloatText(edit->text());
    if (!parsed) return fail(edit, notANumberPrompt());
    value = static_cast<float>(*parsed);
}

void DataExchange::floatNumber(QLineEdit* edit, float& value, double min, double max) {
    if (m_failed) return;
    if (!m_collect) return floatNumber(edit, value);
    std::optional<double> parsed = parseFloatText(edit->text());
    if (!parsed) return fail(edit, notANumberPrompt());
    if (*parsed < min || *parsed > max) return fail(edit, floatRangePrompt(min, max));
    value = static_cast<float>(*parsed);
}

void DataExchange::integer(QLineEdit* edit, std::int32_t& value) {
    if (m_failed) return;
    if (!m_collect) return show(edit, QString::number(value));
    std::optional<std::int32_t> parsed = parseIntegerText(edit->text());
    if (!parsed) return fail(edit, notAnIntegerPrompt());
    value = *parsed;
}

void DataExchange::integer(QLineEdit* edit, std::int32_t& value, std::int32_t min, std::int32_t max) {
    if (m_failed) return;
    if (!m_collect) return integer(edit, value);
    std::optional<std::int32_t> parsed = parseIntegerText(edit->text());
    if (!parsed) return fail(edit, notAnIntegerPrompt());
    if (*parsed < min || *parsed > max) return fail(edit, integerRangePrompt(min, max));
    value = *parsed;
}

void DataExchange::unsignedInteger(QLineEdit* edit, std::uint32_t& value) {
    if (m_failed) return;
    if (!m_collect) return show(edit, QString::number(value));
    std::optional<std::uint32_t> parsed = parseUnsignedText(edit->text());
    if (!parsed) return fail(edit, notAnUnsignedPrompt());
    value = *parsed;
}

}  // namespace ui

#include "data_exchange.moc"
