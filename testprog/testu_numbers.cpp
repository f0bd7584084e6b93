/*
 * Reads numbers the operator typed and builds the texts the bench's fields show. parseReal turns a
 * lone comma into a point, then reads the text with the C locale, refusing group separators and
 * non-finite results; toReal and isReal share it, and toReal throws ConversionError instead of
 * reporting failure. fixedText first rounds to significant digits by a scientific
 * to_chars/from_chars round trip, then formats in the default QLocale. generalText writes the
 * shortest round-trip single and swaps in that locale's decimal point.
 */
#include "testprog/testu_numbers.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace kxtest {

namespace {

// A decimal comma or a decimal point, whatever the desktop's language; no
// group separators.
bool parseReal(const QString& text, double& value) {
    QString number = text.trimmed();
    // "2,5" becomes "2.5"; "1,234.5" or "1,2,3" stay as typed and then fail, since the C locale
    // takes no comma once group separators are refused.
    if (number.count(QLatin1Char(',')) == 1 && !number.contains(QLatin1Char('.')))
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(number, &ok);
    // On failure value is left as the caller set it.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

QLocale displayLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The value rounded to `precision` significant digits.
double significant(double value, int precision) {
    char text[64];
    // precision - 1 digits after the point in scientific form give precision significant digits:
    // 2.8457 with 4 prints "2.846e+00", read back as 2.846.
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision - 1);
    double rounded = value;
    std::from_chars(text, printed.ptr, rounded);
    return rounded;
}

}  // namespace

double toReal(const QString& text) {
    double value = 0.0;
    if (!parseReal(text, value))
        throw ConversionError("'" + text.toStdString() + "' ist kein gültiger Gleitkommawert");
    return value;
}

bool isReal(const QString& text) {
    double value = 0.0;
    return parseReal(text, value);
}

int32_t toInteger(const QString& text) {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    // A fraction or a value beyond int's range fails here.
    const int value = locale.toInt(text.trimmed(), &ok);
    if (!ok) throw ConversionError("'" + text.toStdString() + "' ist kein gültiger Integerwert");
    return value;
}

QString fixedText(double value, int precision, int digits) {
    const QLocale locale = displayLocale();
    if (!std::isfinite(value)) return locale.toString(value);
    const double rounded = significant(value, precision);
    // With precision 4, 12345.6 rounds to 12350, which reaches 10^4 and so is shown in exponent
    // form.
    if (std::fabs(rounded) >= std::pow(10.0, precision)) return locale.toString(rounded, 'E', precision - 1);
    return locale.toString(rounded, 'f', digits);
}

QString generalText(float value) {
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, value);
    QString shown = QString::fromLatin1(text, printed.ptr - text);
    shown.replace(QLatin1Char('.'), displayLocale().decimalPoint());
    return shown;
}

}  // namespace kxtest
