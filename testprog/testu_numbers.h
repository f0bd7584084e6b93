// Numbers in the bench's edit fields: conversion of what the operator typed
// and the texts the fields show. Fields follow the desktop's locale; a point
// is accepted as decimal separator as well.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kxtest {

// A field's text that is not a number of the kind asked for; what() is the
// text the error box shows.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as a real number; throws ConversionError ("'abc' ist kein
// gültiger Gleitkommawert").
double toReal(const QString& text);
// The text as an integer (decimal, optional sign); throws ConversionError
// ("'abc' ist kein gültiger Integerwert").
int32_t toInteger(const QString& text);
// Whether the text is a real number toReal accepts.
bool isReal(const QString& text);

// Fixed-point text: the value rounded to `precision` significant digits,
// shown with `digits` decimals ("2.846" for 2.8457 with 4 and 3); values of
// more than `precision` integer digits in exponent form.
QString fixedText(double value, int precision, int digits);
// The shortest text that reads back as the same single.
QString generalText(float value);

}  // namespace kxtest
